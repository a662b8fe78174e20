#include "Tulvex/GameEvent/Statistics/ProtoDataStorageFile.h"

#include <exception>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "Tulvex/Core/Precondition.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataConstants.h"
#include "platform/engine/Log.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/nrbf/Documents.h"

namespace tulvex {
namespace {

// The statistics the kit keeps, with the type each is saved with. A file whose value has the
// other type was not written by this kit: reading it would fail every later use of that value.
struct KnownStat {
  const char* key;
  bool isFloat;
};
constexpr KnownStat kKnownStats[] = {
    {ProtoDataConstants::PlayedGames, false},    {ProtoDataConstants::TotalAppTime, true},
    {ProtoDataConstants::TotalPlayedTime, true}, {ProtoDataConstants::TotalNbObstacles, false},
    {ProtoDataConstants::TotalNbBonus, false},   {ProtoDataConstants::TotalSoftCurrency, false},
};

void CheckTypes(const platform::StatsMap& stats) {
  for (const auto& [key, value] : stats)
    for (const KnownStat& known : kKnownStats)
      if (key == known.key && std::holds_alternative<float>(value) != known.isFloat)
        throw std::runtime_error(key + (known.isFloat ? " holds an integer, not a float"
                                                      : " holds a float, not an integer"));
}

} // namespace

ProtoDataStorageFile::ProtoDataStorageFile(CoroutineLauncher* coroutineLauncher) {
  Precondition::CheckNotNull(coroutineLauncher);
  _coroutineLauncher = coroutineLauncher;
  LoadDictionary();
}

ProtoDataStorageFile::~ProtoDataStorageFile() {
  // The waiting write refers to this store; it must not outlive it.
  if (_saveRoutine.IsRunning()) _coroutineLauncher->StopCoroutineTask(_saveRoutine);
  // A store made next reads the file: what is in flight lands first.
  Collect(true);
}

std::string ProtoDataStorageFile::STORAGE_FILE_PATH() {
  return platform::DataFolder::persistentDataPath() + "/proto_info_storage.data";
}

platform::StatsMap ProtoDataStorageFile::GetSavedDatas() { return _dataDictionary; }

void ProtoDataStorageFile::SaveDatas(const platform::StatsMap& dictionary) {
  _dataDictionary = dictionary;
  _unsaved = true;
  ++_handedOver;
  SaveDictionary();
}

void ProtoDataStorageFile::Flush() {
  Collect(true);
  if (!_unsaved) return;
  if (_saveRoutine) _coroutineLauncher->StopCoroutineTask(_saveRoutine);
  _saveRoutine = {};
  WriteFile();
  Collect(true);
}

void ProtoDataStorageFile::LoadDictionary() {
  const std::string path = STORAGE_FILE_PATH();
  _dataDictionary.clear();
  _leaveFileAlone = false;
  if (!platform::AtomicFile::Exists(path)) return;
  try {
    std::vector<uint8_t> bytes;
    try {
      bytes = platform::AtomicFile::Read(path);
    } catch (const platform::AtomicFile::ReadError& e) {
      // Not damage: the file may be readable at the next start, and must still be there then.
      _leaveFileAlone = true;
      platform::Log::Warning(std::string("[ProtoData] ") + e.what() +
                             "; the statistics file is left in place and not written in this "
                             "run, which counts its statistics in memory");
      return;
    }
    platform::StatsMap read = platform::nrbf::Documents::ReadStats(bytes);
    CheckTypes(read);
    _dataDictionary = std::move(read);
  } catch (const std::exception& e) {
    // Keep the bytes for inspection and go on with no statistics rather than failing the kit.
    const std::string where = platform::AtomicFile::MoveAsideForLog(path);
    platform::Log::Warning("[ProtoData] Unreadable statistics file " + path + " (" + e.what() +
                           ") " + where + "; starting with no statistics");
    _dataDictionary.clear();
  }
}

void ProtoDataStorageFile::SaveDictionary() {
  if (_saveRoutine) _coroutineLauncher->StopCoroutineTask(_saveRoutine);
  _saveRoutine = _coroutineLauncher->StartCoroutineTask(DebounceSaveDictionary());
}

platform::Task ProtoDataStorageFile::DebounceSaveDictionary() {
  co_await platform::WaitForSeconds{1.0f};
  WriteFile();
  // The outcome is looked at on the frame, where a failure is reported.
  while (!_inFlight.done()) co_await platform::NextFrame{};
  Collect(false);
  _saveRoutine = {};
}

// A folder that cannot be written keeps the statistics in memory: said once, not thrown into
// the task or the quit that writes them.
void ProtoDataStorageFile::WriteFile() {
  Collect(false);
  if (_leaveFileAlone) return;
  std::vector<uint8_t> bytes;
  try {
    bytes = platform::nrbf::Documents::WriteStats(_dataDictionary);
  } catch (const std::exception& e) {
    _writeFault.Failed(std::string("[ProtoData] cannot store the statistics (") + e.what() +
                       "); they are kept in memory");
    return;
  }
  // One write in flight at a time, so its outcome is known before the next one is handed over.
  Collect(true);
  _inFlightHandOver = _handedOver;
  _inFlight =
      platform::FileWriter::Shared().Submit([path = STORAGE_FILE_PATH(), bytes = std::move(bytes)] {
        platform::AtomicFile::Write(path, bytes);
      });
}

void ProtoDataStorageFile::Collect(bool wait) {
  if (!_inFlight.valid() || (!wait && !_inFlight.done())) return;
  try {
    _inFlight.Take();
  } catch (const std::exception& e) {
    _writeFault.Failed(std::string("[ProtoData] cannot store the statistics (") + e.what() +
                       "); they are kept in memory");
    return;
  }
  if (_inFlightHandOver == _handedOver) _unsaved = false;
  _writeFault.Passed("[ProtoData] the statistics are stored again");
}

} // namespace tulvex
