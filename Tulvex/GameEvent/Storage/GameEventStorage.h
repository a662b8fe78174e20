#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Tulvex/GameEvent/Record/Event.h"
#include "platform/storage/AtomicFile.h"

namespace tulvex {

// Keeps the events that wait to be sent in "/event-storage-path-3.dat" in the persistent data
// folder: an MS-NRBF graph whose root is a List<Event>, each event a class with its three
// dictionaries, laid out as .NET lays them out.
class GameEventStorage {
public:
  // The names the event file records for the event class and its library.
  static constexpr const char* kEventClassName = "Tulvex.GameEvent.Event";
  static constexpr const char* kLibraryName =
      "Tulvex, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

  // A file that is there could not be read (permissions, an I/O error): it is left as it is,
  // to be read again later. Content that cannot be decoded is damage, not this.
  class Unreadable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
  };

  // The list of waiting events as the event file and its journal hold it.
  struct Saved {
    std::vector<Event> events;
    size_t unanswered = 0;       // the head of `events` that is a batch posted and not answered
    size_t eventFileBytes = 0;   // the size of the event file read
    size_t journalBytes = 0;     // the size of its journal
    bool journalCurrent = false; // the journal extends this event file: records may follow
  };

  GameEventStorage() = default;

  // Follows the data folder, which tests and --data-dir may set before first use.
  static std::string EventStorageFilePath();

  // A new list owned by the caller (the event file with its journal applied): empty when there
  // is no file, and also when the file cannot be decoded, which is then moved aside with a
  // warning in the log, or cannot be read, which is then left in place with a warning.
  std::vector<Event> GetSavedEvents() const;
  // Replaces the file atomically with the whole list (Fold, with no unanswered batch), flushed to
  // disk before the rename and the folder after it: a crash or a power cut leaves the old list or
  // the new one, whole. I/O errors reach the caller.
  void SaveEvents(const std::vector<Event>& events) const;

  // The event file, its journal applied, once the writes this process handed to the file writer
  // have landed. A file that cannot be decoded is moved aside with a warning, its journal with it
  // (the events the journal added are kept). A journal of another event file (one rewritten or
  // restored from a copy) gives the events the file lacks; a damaged one is applied up to the
  // damage; either is then moved aside with a warning. Throws Unreadable on an I/O error.
  Saved Load() const;
  // Writes the whole list as the event file, the unanswered count beside it, and starts an
  // empty journal for that file. Returns the event file's size. I/O errors reach the caller;
  // the files are then as they were or the new ones, whole.
  size_t Fold(const std::vector<Event>& events, size_t unanswered,
              platform::AtomicFile::Durability durability) const;
  // Appends records (from EventOutbox) to the journal. Not flushed: a kill of the process
  // loses nothing written, a power cut may lose the last seconds. I/O errors reach the caller,
  // and the journal may then end in a cut record, which reading ignores; fold before the next.
  void AppendToJournal(std::string_view records) const;

  // Fold in two halves, so that the encoding happens on the frame and the writing elsewhere: the
  // files' paths are taken with the encoding.
  struct PreparedFold {
    std::string eventPath, journalPath, batchPath;
    std::vector<uint8_t> eventFile;
    std::string journalHeader;
    size_t unanswered = 0;
  };
  PreparedFold PrepareFold(const std::vector<Event>& events, size_t unanswered) const;
  static void WriteFold(const PreparedFold& fold, platform::AtomicFile::Durability durability);
  static void AppendToJournalAt(const std::string& path, std::string_view records);
  // "/event-storage-path-3.journal" beside the event file.
  static std::string JournalFilePath();

  // The batch whose post has not been answered sits at the head of the event file; a small file
  // beside it ("/event-storage-path-3.batch") holds how many events it has, so that a later run
  // posts exactly that batch again, and the server can tell it from a new one. Losing this file
  // can cost a repeated delivery, never an event: it is written without a flush.
  static std::string UnansweredBatchFilePath();
  // 0 when there is none; a file that does not hold a count is removed with a warning.
  size_t GetUnansweredBatchSize() const;
  void SaveUnansweredBatchSize(size_t count) const;
  void ClearUnansweredBatch() const;

  // The event file's bytes, and back; DecodeEvents throws std::runtime_error on anything but
  // a list of well-formed events. Encoding writes the records straight from the events, in the
  // layout .NET gives that graph, without building the graph first.
  static std::vector<uint8_t> EncodeEvents(const std::vector<Event>& events);
  static std::vector<Event> DecodeEvents(std::span<const uint8_t> bytes);
  // DecodeEvents' two ways, apart so that tests can hold them to one another. The quick one
  // goes straight from the bytes to events for the layout EncodeEvents writes and gives nothing
  // when the file departs from it in any way; the general one reads any layout the format allows
  // through the MS-NRBF reader's object model and throws on damage.
  static std::optional<std::vector<Event>> DecodeWrittenLayout(std::span<const uint8_t> bytes);
  static std::vector<Event> DecodeThroughModel(std::span<const uint8_t> bytes);

private:
  class EventFileDecoder;
};

} // namespace tulvex
