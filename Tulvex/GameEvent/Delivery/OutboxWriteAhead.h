#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>

#include "Tulvex/GameEvent/Delivery/EventOutbox.h"
#include "platform/storage/FileWriter.h"

namespace tulvex {

class GameEventStorage;

// Keeps the event file and its journal following the outbox: reads them back at the start,
// appends each frame's changes to the journal, folds the journal into the event file (flushed)
// when it grows or before the file lags an accepted event too far, and when a file cannot be
// read or written keeps events in memory and tries again. Writes run on the file writer and
// their outcome is looked at later, on the caller's frame. Knows nothing of posts or the engine:
// the clock is given, so tests drive it with real files and their own time.
class OutboxWriteAhead {
public:
  // The journal is folded into the event file once it is this large, or as large as the file,
  // and at most once a second; and before the file lags an accepted event by SecondsTheFileLags,
  // a few seconds ahead of it for the fold to land. Every fold is flushed to disk.
  static constexpr size_t JournalFoldBytes = 64 * 1024;
  static constexpr double SecondsBetweenFolds = 1;
  static constexpr double SecondsTheFileLags = 60;
  static constexpr double SecondsBeforeLagFold = 57;
  // How often a file that could not be read or written is tried again, in real seconds.
  static constexpr double SecondsBetweenStorageRetries = 5;

  // `realNow`: real seconds since start-up. Both objects outlive this one.
  OutboxWriteAhead(EventOutbox& outbox, GameEventStorage& storage, std::function<double()> realNow);

  // Reads the event file and its journal into the outbox; an unreadable file is left in place
  // and read again by Retry.
  void Restore();
  // An event joined the outbox: the clock of how far the file lags starts with the first one
  // it lacks.
  void NoteAccepted();
  // Appends the outbox's changes since the last call to the journal, on the file writer.
  void WriteAhead();
  // At the end of a frame, after WriteAhead: folds when the journal has grown or the file lags
  // too far.
  void FoldIfDue();
  // Past its delay, tries again a file that could not be read or written. True when stored
  // events were read again and joined the outbox (the caller sends them on).
  bool Retry();
  // Writes the whole outbox as the event file; with `wait`, until it has landed.
  void Fold(bool wait);
  // Folds and waits, unless the file holds the outbox already, flushed, with an empty journal.
  void FoldUnlessDurable();
  // Looks at the writes that have run, in order (all of them, waiting, with `wait`).
  void CollectWrites(bool wait);

  bool loaded() const { return _storageLoaded; }
  // The last write failed: nothing is appended until a fold works.
  bool writeBehind() const { return _writeBehind; }

private:
  bool FileLagsTooFar(double now) const;
  void OnWriteFailed(const std::exception& e);
  void SubmitWrite(bool fold, std::function<void()> job);

  EventOutbox& _outbox;
  GameEventStorage& _eventStorage;
  std::function<double()> _realNow;

  // The event file: readable (its events are in the outbox), current (the journal follows the
  // outbox) and how large each part is, for the fold.
  bool _storageLoaded = false;
  bool _writeBehind = false;
  double _nextStorageRetry = 0; // real seconds
  double _nextFoldAllowed = 0;  // real seconds
  size_t _eventFileBytes = 0;
  size_t _journalBytes = 0;
  bool _foldedDurably = false; // the last write was a fold: the file holds the outbox
  bool _unfolded = false;      // the journal holds an event the file lacks, since then:
  double _unfoldedSince = 0;   // real seconds, as the given clock counts them
  std::chrono::steady_clock::time_point _unfoldedSinceWall;
  bool _writeFaultSaid = false; // "cannot write the event file" is said until a fold lands
  struct PendingWrite {
    platform::FileWriter::Ticket ticket;
    bool fold = false;
    size_t events = 0; // the outbox's count when a fold was handed over
  };
  std::deque<PendingWrite> _pendingWrites;
  // Set on the writer's thread when a write of the event files fails: the journal may end in a
  // cut record, so nothing more is appended to it until a fold has written the whole list.
  std::shared_ptr<std::atomic<bool>> _journalBroken = std::make_shared<std::atomic<bool>>(false);
};

} // namespace tulvex
