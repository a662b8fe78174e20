/*
 * Saves the page's data folder by hooking completed file writes to a script function that syncs
 * the file system. The object on Module holds the counters and the busy flag that keep copies one
 * at a time.
 */
#include "platform/storage/web/BrowserStorage.h"

#include <emscripten/emscripten.h>

#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"

// Module.fruitmergeStorage counts the copies asked for and done, for the page and its tests.
EM_JS(void, fruitmerge_persist_data, (), {
  var s = Module.fruitmergeStorage || (Module.fruitmergeStorage = {asked: 0, done: 0, busy: false,
                                                                   again: false, failed: 0});
  s.asked++;
  if (s.busy) {
    // Requests made during a copy fold together: three of them cause one further run.
    s.again = true;
    return;
  }
  var run = function() {
    s.busy = true;
    s.again = false;
    // Requests arriving after this point may have missed the copy, so done must not count them.
    var upTo = s.asked;
    FS.syncfs(false, function(err) {
      if (err) {
        s.failed++;
        console.warn("fruitmerge: the data folder could not be saved: " + err);
      }
      s.busy = false;
      s.done = upTo;
      if (s.again) run();
    });
  };
  run();
});

namespace platform {
namespace {
void OnWritten(const std::string&) { BrowserStorage::Persist(); }
} // namespace

void BrowserStorage::Install() {
  DataFolder::SetPath(kDataFolder);
  AtomicFile::SetWrittenHook(&OnWritten);
}

void BrowserStorage::Persist() { fruitmerge_persist_data(); }

} // namespace platform
