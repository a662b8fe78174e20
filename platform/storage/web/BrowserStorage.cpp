#include "platform/storage/web/BrowserStorage.h"

#include <emscripten/emscripten.h>

#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"

// The data folder's copy in the page's storage (IndexedDB). Module.fruitmergeStorage counts the
// copies of the whole folder asked for and done, and the single files, for the page and its tests.
//   what 0: the whole folder now (the page hidden);
//   what 1: `file` was written: its bytes at once, in one transaction with every other file
//           written in the same turn of the page's event loop (started as that turn ends, before
//           anything else runs), so that a tab closed a moment later (on the end screen, say) still
//           keeps them, and keeps files that belong together (an event file and its journal,
//           rewritten by one fold) both or neither: a browser drops the transactions a closing page
//           has not finished, each on its own; the whole folder (which also drops removed files) a
//           second later, once for many writes, so that the single files do not wait behind it.
EM_JS(void, fruitmerge_persist, (int what, const char* file), {
  var s = Module.fruitmergeStorage;
  if (!s) {
    s = Module.fruitmergeStorage = {asked: 0, done: 0, busy: false, again: false, failed: 0,
                                    filesAsked: 0, filesDone: 0, soon: null};
    s.run = function() {
      s.busy = true;
      s.again = false;
      var upTo = s.asked;
      FS.syncfs(false, function(err) {
        if (err) {
          s.failed++;
          console.warn("fruitmerge: the data folder could not be saved: " + err);
        }
        s.busy = false;
        s.done = upTo;
        if (s.again) s.run();
      });
    };
    s.folder = function() {
      if (s.soon) {
        clearTimeout(s.soon);
        s.soon = null;
      }
      if (s.busy) s.again = true;
      else s.run();
    };
    s.pending = [];
    s.files = function() {
      var paths = s.pending;
      s.pending = [];
      var finished = function(path) {
        return function(err) {
          if (err) {
            s.failed++;
            console.warn("fruitmerge: " + path + " could not be saved: " + err);
          } else {
            s.filesDone++;
          }
        };
      };
      try {
        IDBFS.getDB("/data", function(err, db) {
          if (err) return paths.forEach(function(path) { finished(path)(err); });
          var store = db.transaction([IDBFS.DB_STORE_NAME], "readwrite")
                          .objectStore(IDBFS.DB_STORE_NAME);
          paths.forEach(function(path) {
            // A file gone again within the turn (renamed over, removed) is saved as gone.
            if (!FS.analyzePath(path).exists)
              return IDBFS.removeRemoteEntry(store, path, finished(path));
            IDBFS.loadLocalEntry(path, function(err, entry) {
              if (err) return finished(path)(err);
              IDBFS.storeRemoteEntry(store, path, entry, finished(path));
            });
          });
        });
      } catch (e) {
        paths.forEach(function(path) { finished(path)(e); });
      }
    };
    s.file = function(path) {
      if (s.pending.indexOf(path) >= 0) return; // its bytes are read as the turn ends
      s.filesAsked++;
      s.pending.push(path);
      if (s.pending.length === 1) queueMicrotask(s.files);
    };
  }
  s.asked++;
  if (what === 0) {
    s.folder();
    return;
  }
  s.file(UTF8ToString(file));
  if (!s.soon) s.soon = setTimeout(function() {
    s.soon = null;
    s.folder();
  }, 1000);
});

namespace platform {
namespace {
void OnWritten(const std::string& path) {
  const std::string folder = std::string(BrowserStorage::kDataFolder) + "/";
  if (path.starts_with(folder)) {
    fruitmerge_persist(1, path.c_str());
  } else {
    BrowserStorage::Persist();
  }
}
} // namespace

void BrowserStorage::Install() {
  DataFolder::SetPath(kDataFolder);
  AtomicFile::SetWrittenHook(&OnWritten);
}

void BrowserStorage::Persist() { fruitmerge_persist(0, nullptr); }

} // namespace platform
