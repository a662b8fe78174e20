#include "Tulvex/GameEvent/Delivery/OutboxWriteAhead.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Tulvex/GameEvent/Storage/EventJournal.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "platform/engine/Log.h"
#include "platform/storage/AtomicFile.h"

namespace tulvex {

OutboxWriteAhead::OutboxWriteAhead(EventOutbox& outbox, GameEventStorage& storage,
                                   std::function<double()> realNow)
    : _outbox(outbox), _eventStorage(storage), _realNow(std::move(realNow)) {}

void OutboxWriteAhead::NoteAccepted() {
  if (_unfolded) return;
  _unfolded = true;
  _unfoldedSince = _realNow();
  _unfoldedSinceWall = std::chrono::steady_clock::now();
}

void OutboxWriteAhead::FoldIfDue() {
  if (!_storageLoaded || _writeBehind) return;
  const double now = _realNow();
  if ((now >= _nextFoldAllowed && _journalBytes >= std::max(JournalFoldBytes, _eventFileBytes)) ||
      FileLagsTooFar(now))
    Fold(false);
}

// The event file alone is what a reader that knows only its layout sees (an earlier version of
// the kit, an inspector): it holds every event at most SecondsTheFileLags after it was accepted.
// Both clocks count, so that neither a game clock that runs slow nor a fast one stretches that.
bool OutboxWriteAhead::FileLagsTooFar(double now) const {
  if (!_unfolded) return false;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - _unfoldedSinceWall).count();
  return std::max(now - _unfoldedSince, wall) >= SecondsBeforeLagFold;
}

void OutboxWriteAhead::Restore() {
  CollectWrites(true); // what is in flight lands before the files are read
  try {
    GameEventStorage::Saved saved = _eventStorage.Load();
    _outbox.Restore(std::move(saved.events), saved.unanswered);
    _storageLoaded = true;
    _eventFileBytes = saved.eventFileBytes;
    _journalBytes = saved.journalBytes;
    // A journal with records is folded in; one that does not follow the file (there is none,
    // or a fold was cut short) is started again.
    if (!saved.journalCurrent || saved.journalBytes > EventJournal::kHeaderSize) Fold(true);
  } catch (const GameEventStorage::Unreadable& e) {
    platform::Log::Warning(std::string("[GameEventSender] the event file cannot be read (") +
                           e.what() +
                           "); it is left in place and read again later, and new events wait in "
                           "memory until then");
    _nextStorageRetry = _realNow() + SecondsBetweenStorageRetries;
  }
}

// The frame's changes, appended to the journal in one write, on the file writer.
void OutboxWriteAhead::WriteAhead() {
  if (_outbox.JournalSize() == 0) return;
  if (!_storageLoaded || _writeBehind) {
    _outbox.DropJournal(); // the next fold writes the whole list
    return;
  }
  std::string records = _outbox.TakeJournal();
  _journalBytes += records.size();
  _foldedDurably = false;
  SubmitWrite(false, [path = GameEventStorage::JournalFilePath(), records = std::move(records),
                      broken = _journalBroken] {
    if (broken->load()) return; // said already; the fold that mends the journal writes these too
    try {
      GameEventStorage::AppendToJournalAt(path, records);
    } catch (...) {
      broken->store(true);
      throw;
    }
  });
}

// Encoded here, written by the file writer, and flushed there: the data before the rename, the
// folder after it, so that a power cut leaves the old list or the new one, never an empty file.
// At a pause or a quit, or when the file is taken up again, the frame waits until it is written.
void OutboxWriteAhead::Fold(bool wait) {
  if (!_storageLoaded) return; // the file holds events not in the outbox: never overwritten
  _outbox.DropJournal();       // the fold writes what they say
  _nextFoldAllowed = _realNow() + SecondsBetweenFolds;
  GameEventStorage::PreparedFold fold;
  try {
    fold = _eventStorage.PrepareFold(_outbox.Snapshot(), _outbox.unanswered().events.size());
  } catch (const std::exception& e) {
    OnWriteFailed(e);
    return;
  }
  _eventFileBytes = fold.eventFile.size();
  _journalBytes = EventJournal::kHeaderSize;
  _foldedDurably = true;
  _unfolded = false;
  // Records of the frames from now on extend the new file; a failure found later sets it back.
  _writeBehind = false;
  SubmitWrite(true, [fold = std::move(fold), broken = _journalBroken] {
    try {
      GameEventStorage::WriteFold(fold, platform::AtomicFile::Durability::FileAndFolder);
    } catch (...) {
      broken->store(true);
      throw;
    }
    broken->store(false);
  });
  if (wait) CollectWrites(true);
}

void OutboxWriteAhead::SubmitWrite(bool fold, std::function<void()> job) {
  _pendingWrites.push_back(
      {platform::FileWriter::Shared().Submit(std::move(job)), fold, _outbox.Count()});
}

void OutboxWriteAhead::CollectWrites(bool wait) {
  while (!_pendingWrites.empty()) {
    PendingWrite& write = _pendingWrites.front();
    if (!wait && !write.ticket.done()) return;
    try {
      write.ticket.Take();
      if (write.fold && _writeFaultSaid) {
        _writeFaultSaid = false;
        platform::Log::Info("[GameEventSender] the event file is written again (" +
                            std::to_string(write.events) + " events)");
      }
    } catch (const std::exception& e) {
      OnWriteFailed(e);
    }
    _pendingWrites.pop_front();
  }
}

// Nothing to write when the file holds the outbox already, flushed, with an empty journal.
void OutboxWriteAhead::FoldUnlessDurable() {
  CollectWrites(true);
  if (_foldedDurably && !_writeBehind && _outbox.JournalSize() == 0) return;
  Fold(true);
}

// A full disk, say: delivery goes on from memory; the whole list is written once it can be.
void OutboxWriteAhead::OnWriteFailed(const std::exception& e) {
  if (!_writeFaultSaid)
    platform::Log::Warning(std::string("[GameEventSender] cannot write the event file (") +
                           e.what() +
                           "); events are kept in memory and still sent, and writing is tried "
                           "again every " +
                           std::to_string(static_cast<int>(SecondsBetweenStorageRetries)) + " s");
  _writeFaultSaid = true;
  _writeBehind = true;
  _foldedDurably = false;
  _nextStorageRetry = _realNow() + SecondsBetweenStorageRetries;
}

bool OutboxWriteAhead::Retry() {
  if (_storageLoaded && !_writeBehind) return false;
  const double now = _realNow();
  if (now < _nextStorageRetry) return false;
  _nextStorageRetry = now + SecondsBetweenStorageRetries;
  if (_storageLoaded) {
    Fold(true);
    return false;
  }
  CollectWrites(true);
  try {
    GameEventStorage::Saved saved = _eventStorage.Load();
    const size_t count = saved.events.size();
    // Older than anything accepted since: they go first, behind a batch in flight. A batch an
    // earlier run left unanswered goes again as new events.
    _outbox.PutOlder(std::move(saved.events));
    _storageLoaded = true;
    platform::Log::Info(
        "[GameEventSender] the event file can be read again: " + std::to_string(count) +
        " stored events join the " + std::to_string(_outbox.Count() - count) + " in memory");
    Fold(true);
    return true;
  } catch (const GameEventStorage::Unreadable&) {
    // Still not readable; said once already.
    return false;
  }
}

} // namespace tulvex
