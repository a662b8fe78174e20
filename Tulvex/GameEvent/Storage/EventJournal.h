#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Tulvex/GameEvent/Record/Event.h"

namespace tulvex {

// The append-only record of what changed in the list of waiting events since the event file was
// last written whole. Appending a few hundred bytes per event, instead of rewriting the whole
// file, keeps the writes per event small; the list is folded back into the event file now and
// then. The journal starts with the size, digest and event count of the event file it extends, so
// a journal left behind by a fold that was cut short (the new event file written, the journal not
// yet restarted), or one whose event file was rewritten by another program or restored from a
// copy, is known as another file's: its events are then merged, not applied over the wrong list.
//
// Each record is its payload's length and checksum, then the payload: an event appended at the
// end of the list, a run of events removed, or the number of events at the head of the list that
// form the batch posted and not yet answered.
class EventJournal {
public:
  // Header for a journal that extends the event file with these bytes and that many events
  // (none: no event file).
  static std::string Header(std::span<const uint8_t> eventFile, size_t eventCount);
  static constexpr size_t kHeaderSize = 32;
  // An earlier kit's header: no event count.
  static constexpr size_t kEarlierHeaderSize = 24;

  static void AppendEvent(std::string& out, const Event& event);
  static void AppendRemoval(std::string& out, size_t offset, size_t count);
  static void AppendUnanswered(std::string& out, size_t count);

  enum class Fit {
    Follows, // extends this event file: applied to its list
    Other,   // extends another event file of a known count: its own events are given apart
    Unknown, // no header this kit writes, or one of an earlier kit naming another file
  };
  struct Replayed {
    Fit fit = Fit::Unknown;
    // A record that fails its checks and is not merely the last one cut short (a write that
    // failed half-way): the records from it on could not be applied.
    bool damaged = false;
    // For Other: the events the journal itself added and did not remove since, oldest first.
    std::vector<Event> ownEvents;
  };

  // Applies the journal to the list read from the event file (and the unanswered count beside
  // it) when it extends that file; otherwise changes neither and gives the journal's own events.
  // Replay stops at the first record that fails its checks: what came before it is applied.
  static Replayed Replay(std::span<const uint8_t> journal, std::span<const uint8_t> eventFile,
                         std::vector<Event>& events, size_t& unanswered);

private:
  struct Item;
  static std::optional<Event> DecodeAppend(std::string_view payload);
  static bool ApplyRecords(std::string_view bytes, std::vector<Item>& items, size_t& unanswered);
};

} // namespace tulvex
