#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/Sender/Event.h"

namespace tulvex {

// The append-only record of what changed in the list of waiting events since the event file was
// last written whole. Appending a few hundred bytes per event, instead of rewriting the whole
// file, keeps the writes per event small; the list is folded back into the event file now and
// then. The journal starts with the size and digest of the event file it extends, so a journal
// left behind by a fold that was cut short (the new event file written, the journal not yet
// restarted) is known as stale and not applied twice.
//
// Each record is its payload's length and checksum, then the payload: an event appended at the
// end of the list, a run of events removed, or the number of events at the head of the list that
// form the batch posted and not yet answered.
class EventJournal {
public:
  // Header for a journal that extends the event file with these bytes (none: no event file).
  static std::string Header(std::span<const uint8_t> eventFile);
  static constexpr size_t kHeaderSize = 24;

  static void AppendEvent(std::string& out, const Event& event);
  static void AppendRemoval(std::string& out, size_t offset, size_t count);
  static void AppendUnanswered(std::string& out, size_t count);

  // Applies the journal to the list read from the event file (and the unanswered count beside
  // it). Returns false, changing nothing, when the journal does not extend that file. A record
  // cut short or not matching its checksum ends the replay: what came before it is applied.
  static bool Replay(std::span<const uint8_t> journal, std::span<const uint8_t> eventFile,
                     std::vector<Event>& events, size_t& unanswered);
};

} // namespace tulvex
