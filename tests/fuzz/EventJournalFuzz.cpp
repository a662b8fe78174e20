// Feeds arbitrary records to the event file's journal reader, behind a header that names an empty
// event file, so that every input is read as records. Any exception, a crash, a hang or a leak is
// a finding, as is a replay whose batch count is not within the list it leaves.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/Storage/EventJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string journal = tulvex::EventJournal::Header({}, 0);
  journal.append(reinterpret_cast<const char*>(data), size);
  std::vector<tulvex::Event> events;
  size_t unanswered = 0;
  const std::vector<uint8_t> bytes(journal.begin(), journal.end());
  if (tulvex::EventJournal::Replay(bytes, {}, events, unanswered).fit !=
      tulvex::EventJournal::Fit::Follows)
    std::abort();
  if (unanswered > events.size()) std::abort();
  tulvex::Event::ToJson(events);
  return 0;
}
