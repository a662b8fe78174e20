/*
 * Holds the statistics in one map of keys and values, filled from the store at construction, with
 * the current level's counters in plain fields beside it. Starting, stopping, pausing and resuming
 * a level first check the state, then obtain the time tracker, and only then change anything.
 * Counters go into the map at once, while the two time totals belong to the tracker and are copied
 * in when read or by the periodic routine, which hands the whole map to the store. Init has to
 * come before those level calls, since they need the tracker.
 */
#include "Tulvex/GameEvent/Statistics/ProtoDataManagerImpl.h"

#include <stdexcept>
#include <utility>
#include <variant>

#include "Tulvex/Core/Precondition.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataConstants.h"
#include "platform/engine/Log.h"
#include "platform/json/JsonValue.h"

namespace tulvex {
namespace {

// Counters wrap like the kit's 32-bit arithmetic always has, instead of being undefined.
int32_t Plus(int32_t a, int32_t b) {
  // Unsigned addition works modulo 2^32, so 2147483647 plus 1 comes out as -2147483648. A negative
  // b subtracts as usual: 5 plus -3 gives 2.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

std::string Text(int32_t n) { return std::to_string(n); }

} // namespace

ProtoDataManagerImpl::ProtoDataManagerImpl(std::shared_ptr<ProtoDataStorage> storage,
                                           std::weak_ptr<FpsManager> fpsManager,
                                           CoroutineLauncher* coroutineLauncher, LogLevel logLevel)
    : _coroutineLauncher(coroutineLauncher), _logLevel(logLevel) {
  Precondition::CheckNotNull(storage);
  Precondition::CheckNotNull(fpsManager);
  Precondition::CheckNotNull(coroutineLauncher);
  _storage = std::move(storage);
  _fpsManager = std::move(fpsManager);
  // Reads through the field because the parameter was emptied by the move above.
  _dataDictionary = _storage->GetSavedDatas();
}

ProtoDataManagerImpl::~ProtoDataManagerImpl() {
  if (_saveDataRoutine.IsRunning()) _coroutineLauncher->StopCoroutineTask(_saveDataRoutine);
}

void ProtoDataManagerImpl::Init(std::weak_ptr<ProtoTimeManager> protoTimeManager) {
  Precondition::CheckNotNull(protoTimeManager);
  _timeManager = std::move(protoTimeManager);
  // Needs _timeManager to be set already. A tracker without its own Init throws here, before any
  // save routine is started.
  TimeManager().StartTrackingAppTime();
  // A repeated Init replaces the running routine; otherwise two loops would each save the map.
  if (_saveDataRoutine.IsRunning()) _coroutineLauncher->StopCoroutineTask(_saveDataRoutine);
  _saveDataRoutine = _coroutineLauncher->StartCoroutineTask(SaveDataRoutine());
}

void ProtoDataManagerImpl::StartLevel() {
  // A paused level is refused as well: it must be stopped before another can start.
  if (_trackingLevelStatus != TrackingLevelStatus::Stopped)
    throw std::runtime_error("[ProtoData] Stop level before calling StartLevel()");
  // Obtained before the first change, so a missing tracker throws while status and counters are
  // still untouched.
  ProtoTimeManager& timeManager = TimeManager();
  const int32_t played = GetNbPlayedGames();
  Log("[ProtoData] Nb Played Games from " + Text(played) + " to " + Text(Plus(played, 1)));
  _levelObstacle = 0;
  _trackingLevelStatus = TrackingLevelStatus::Started;
  _levelBonus = 0;
  // A game counts from its start, so a level that is never stopped is in the total too.
  PutInt(ProtoDataConstants::PlayedGames, Plus(GetNbPlayedGames(), 1));
  timeManager.StartTrackingLevelTime();
}

void ProtoDataManagerImpl::StopLevel() {
  // Both a running and a paused level can be stopped. The obstacle and bonus counts stay readable
  // until the next StartLevel clears them.
  if (_trackingLevelStatus == TrackingLevelStatus::Stopped)
    throw std::runtime_error(
        "[ProtoData] Level tracking is already stopped, call StartLevel() first");
  ProtoTimeManager& timeManager = TimeManager();
  _trackingLevelStatus = TrackingLevelStatus::Stopped;
  timeManager.StopTrackingLevelTime();
}

void ProtoDataManagerImpl::PauseLevel() {
  if (_trackingLevelStatus != TrackingLevelStatus::Started)
    throw std::runtime_error("[ProtoData] You can't pause a tracking level that is not Started");
  ProtoTimeManager& timeManager = TimeManager();
  _trackingLevelStatus = TrackingLevelStatus::Paused;
  timeManager.PauseTrackingLevelTime();
}

void ProtoDataManagerImpl::ResumeLevel() {
  if (_trackingLevelStatus != TrackingLevelStatus::Paused)
    throw std::runtime_error("[ProtoData] You can't resume a tracking level that is not paused");
  ProtoTimeManager& timeManager = TimeManager();
  _trackingLevelStatus = TrackingLevelStatus::Started;
  timeManager.ResumeTrackingLevelTime();
}

int32_t ProtoDataManagerImpl::GetNbPlayedGames() { return GetInt(ProtoDataConstants::PlayedGames); }

float ProtoDataManagerImpl::GetCurrentLevelTime() { return TimeManager().GetCurrentLevelTime(); }

float ProtoDataManagerImpl::GetTotalPlayedTime() {
  for (auto& [key, value] : _dataDictionary)
    if (key == ProtoDataConstants::TotalPlayedTime) {
      // The tracker's live total replaces the stored one, so a read between two saves is current:
      // 120 saved and 3 seconds played since give 123. Assigning a float also makes the entry hold
      // a float, which std::get relies on.
      value = TimeManager().GetTotalPlayedTime();
      return std::get<float>(value);
    }
  return 0; // no save yet: the total exists only from the first periodic hand-over on
}

float ProtoDataManagerImpl::GetTotalAppTime() {
  for (auto& [key, value] : _dataDictionary)
    if (key == ProtoDataConstants::TotalAppTime) {
      value = TimeManager().GetTotalAppTime();
      return std::get<float>(value);
    }
  // Without an entry the tracker is not asked, so this path works even before Init.
  return 0;
}

void ProtoDataManagerImpl::AddObstacle(int32_t nbObstacle) {
  CheckLevelStarted();
  // Read before anything changes: GetInt throws if the saved total is a float, and the level count
  // must not have moved by then.
  const int32_t total = GetTotalNbObstacle();
  Log("[ProtoData] Level Obstacle from " + Text(_levelObstacle) + " to " +
      Text(Plus(_levelObstacle, nbObstacle)));
  Log("[ProtoData] Total Obstacle from " + Text(total) + " to " + Text(Plus(total, nbObstacle)));
  _levelObstacle = Plus(_levelObstacle, nbObstacle);
  PutInt(ProtoDataConstants::TotalNbObstacles, Plus(total, nbObstacle));
}

int32_t ProtoDataManagerImpl::GetTotalNbObstacle() {
  return GetInt(ProtoDataConstants::TotalNbObstacles);
}

void ProtoDataManagerImpl::AddBonus(int32_t nbBonus) {
  CheckLevelStarted();
  const int32_t total = GetTotalNbBonus();
  Log("[ProtoData] Level Bonus from " + Text(_levelBonus) + " to " +
      Text(Plus(_levelBonus, nbBonus)));
  Log("[ProtoData] Total Bonus from " + Text(total) + " to " + Text(Plus(total, nbBonus)));
  _levelBonus = Plus(_levelBonus, nbBonus);
  PutInt(ProtoDataConstants::TotalNbBonus, Plus(total, nbBonus));
}

int32_t ProtoDataManagerImpl::GetTotalNbBonus() { return GetInt(ProtoDataConstants::TotalNbBonus); }

void ProtoDataManagerImpl::SetLevelScore(int32_t score) {
  CheckLevelStarted();
  _levelScore = score;
}

void ProtoDataManagerImpl::SetLevelProgress(float progress) {
  CheckLevelStarted();
  _levelProgress = progress;
}

// Works in any level state, unlike the obstacle and bonus calls. A negative change spends
// currency, and nothing stops the balance from going below zero.
void ProtoDataManagerImpl::ChangeSoftCurrencyBalance(int32_t currencyChange) {
  const int32_t balance = GetSoftCurrencyBalance();
  Log("[ProtoData] Soft Currency from " + Text(balance) + " to " +
      Text(Plus(balance, currencyChange)));
  PutInt(ProtoDataConstants::TotalSoftCurrency, Plus(balance, currencyChange));
}

int32_t ProtoDataManagerImpl::GetSoftCurrencyBalance() {
  return GetInt(ProtoDataConstants::TotalSoftCurrency);
}

int32_t ProtoDataManagerImpl::GetFps() {
  // The locked pointer keeps the monitor alive until its value has been read.
  auto fps = _fpsManager.lock();
  Precondition::CheckNotNull(fps);
  return fps->GetFps();
}

platform::Task ProtoDataManagerImpl::SaveDataRoutine() {
  for (;;) {
    // The wait comes first, so nothing is saved until five seconds after Init.
    co_await platform::WaitForSeconds{5.0f};
    if (_logLevel == LogLevel::Debug) {
      platform::JsonValue map = platform::JsonValue::Object();
      for (const auto& entry : _dataDictionary) {
        const std::string& key = entry.first;
        std::visit([&](auto number) { map.Add(key, number); }, entry.second);
      }
      platform::Log::Info("[ProtoData] Requesting data save on disk\n" + map.ToJson());
    }
    ProtoTimeManager& timeManager = TimeManager();
    // The first pass creates these two entries; from then on GetTotalPlayedTime and
    // GetTotalAppTime find them and return more than 0. They go in before the hand-over so that
    // the store receives the current totals.
    PutFloat(ProtoDataConstants::TotalPlayedTime, timeManager.GetTotalPlayedTime());
    PutFloat(ProtoDataConstants::TotalAppTime, timeManager.GetTotalAppTime());
    _storage->SaveDatas(_dataDictionary);
  }
}

ProtoTimeManager& ProtoDataManagerImpl::TimeManager() const {
  // Before Init this is as missing as a time tracker that has been destroyed since.
  ProtoTimeManager* timeManager = _timeManager.lock().get();
  Precondition::CheckNotNull(timeManager);
  return *timeManager;
}

// Paused fails here as well as Stopped, so obstacles, bonuses, score and progress cannot change
// during a pause.
void ProtoDataManagerImpl::CheckLevelStarted() const {
  if (_trackingLevelStatus != TrackingLevelStatus::Started)
    throw std::runtime_error("[ProtoData] Level tracking is not started, call StartLevel() first");
}

void ProtoDataManagerImpl::Log(const std::string& line) const {
  if (_logLevel == LogLevel::Debug) platform::Log::Info(line);
}

// A key that was never written reads as 0, which lets counters start without being set up. An
// entry of the wrong type throws rather than being converted.
int32_t ProtoDataManagerImpl::GetInt(const char* key) const {
  for (const auto& [name, value] : _dataDictionary) {
    if (name != key) continue;
    if (const int32_t* n = std::get_if<int32_t>(&value)) return *n;
    throw std::runtime_error(std::string("[ProtoData] The saved ") + key +
                             " is a float, not an integer");
  }
  return 0;
}

// Overwrites an existing entry in place and appends only when the key is new, so it never adds a
// second entry for a key.
void ProtoDataManagerImpl::PutInt(const char* key, int32_t value) {
  for (auto& [name, stored] : _dataDictionary)
    if (name == key) {
      stored = value;
      return;
    }
  _dataDictionary.emplace_back(key, value);
}

// Same search as PutInt; an entry that held an integer holds a float afterwards.
void ProtoDataManagerImpl::PutFloat(const char* key, float value) {
  for (auto& [name, stored] : _dataDictionary)
    if (name == key) {
      stored = value;
      return;
    }
  _dataDictionary.emplace_back(key, value);
}

} // namespace tulvex
