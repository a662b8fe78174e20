#pragma once

#include <cstdint>
#include <string>

#include "Tulvex/Core/CoroutineLauncher.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataStorage.h"
#include "platform/engine/FaultNotice.h"
#include "platform/engine/Task.h"
#include "platform/storage/FileWriter.h"
#include "platform/storage/StatsMap.h"

namespace tulvex {

// The statistics map in "/proto_info_storage.data" of the persistent data folder, an MS-NRBF
// Dictionary<string, object> of boxed Int32 and Single values. A hand-over is written one
// second of game time after the last one, so a burst of hand-overs costs one write; Flush
// writes a waiting hand-over at once (the app being paused or quitting). Every write replaces
// the file atomically. The file is encoded on the frame and written, with its flush, by the
// shared file writer; Flush and the store's end wait for what is in flight.
class ProtoDataStorageFile : public ProtoDataStorage {
public:
  // The launcher runs the delayed write and must outlive the store (it is the store's owner).
  // Throws std::runtime_error("Object is null") when it is missing. A file that cannot be read
  // back is moved aside with a warning, and the store starts empty; so is one in which a statistic
  // of the kit has the other number type (an integer "total_app_time", a float "played_games").
  explicit ProtoDataStorageFile(CoroutineLauncher* coroutineLauncher);
  ~ProtoDataStorageFile() override;
  ProtoDataStorageFile(const ProtoDataStorageFile&) = delete;
  ProtoDataStorageFile& operator=(const ProtoDataStorageFile&) = delete;

  // Follows the data folder rather than being fixed at first use: tests and --data-dir set the
  // folder, and a path taken once would keep the first one.
  static std::string STORAGE_FILE_PATH();

  platform::StatsMap GetSavedDatas() override;
  void SaveDatas(const platform::StatsMap& dictionary) override;

  // Writes the last hand-over now if it has not been written yet, and waits until it is in the
  // file. A write that fails is said once in the log; the data then stays waiting for the next
  // write.
  void Flush();
  // A hand-over is held in memory and not yet known to be in the file (also while in flight).
  bool HasUnsavedData() const { return _unsaved; }

private:
  void LoadDictionary();
  void SaveDictionary();
  platform::Task DebounceSaveDictionary();
  void WriteFile();
  // Looks at the write in flight: reports its outcome once it has run (waiting for it if asked).
  void Collect(bool wait);

  CoroutineLauncher* _coroutineLauncher;
  platform::TaskHandle _saveRoutine;
  platform::StatsMap _dataDictionary;
  bool _unsaved = false;
  // The hand-overs received and the one the write in flight holds: a write that lands clears
  // _unsaved only when nothing newer came meanwhile.
  uint64_t _handedOver = 0;
  uint64_t _inFlightHandOver = 0;
  platform::FileWriter::Ticket _inFlight;
  platform::FaultNotice _writeFault;
  // The file is there but could not be read (permissions, an I/O error): it holds the player's
  // statistics, so this run leaves it as it is and keeps its own in memory.
  bool _leaveFileAlone = false;
};

} // namespace tulvex
