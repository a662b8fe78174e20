#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/Event.h"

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

  GameEventStorage() = default;

  // Follows the data folder, which tests and --data-dir may set before first use.
  static std::string EventStorageFilePath();

  // A new list owned by the caller: empty when there is no file, and also when the file cannot
  // be read back; such a file is moved aside with a warning in the log.
  std::vector<Event> GetSavedEvents() const;
  // Replaces the file atomically with the whole list, flushed to disk before the rename: a
  // crash or a power cut leaves the old list or the new one, whole. The folder is not flushed,
  // so a power cut right after a save may bring back the list before it. I/O errors reach the
  // caller.
  void SaveEvents(const std::vector<Event>& events) const;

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
};

} // namespace tulvex
