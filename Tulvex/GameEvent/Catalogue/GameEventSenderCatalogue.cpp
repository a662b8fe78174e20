// The typed events of GameEventSender: each updates the statistics its event implies, reads the
// statistics it reports (in a fixed order: some reads refresh the stored totals), writes them
// with its arguments as one JSON object and sends it under its event type.
#include <stdexcept>

#include "Tulvex/Core/Precondition.h"
#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataConstants.h"
#include "Tulvex/GameEvent/Statistics/ProtoDataManager.h"
#include "platform/json/JsonValue.h"

namespace tulvex {
namespace {

using platform::JsonValue;

// Turns a missing manager into an error that names the setup step, and returns a reference so the
// events need no null checks of their own. Events that use statistics call it before they change a
// statistic or send anything, so a failure here leaves no half-done event.
ProtoDataManager& Statistics(ProtoDataManager* protoDataManager) {
  Precondition::CheckNotNull(protoDataManager,
                             "[GameEventSender] No statistics manager: ApplicationGraph::Init "
                             "must run before a typed event that reports statistics");
  return *protoDataManager;
}

} // namespace

// Reports the caller's highest level beside the running totals. It sets no statistic itself.
void GameEventSender::SendApplicationStartEvent(int32_t maxLevel) {
  ProtoDataManager& stats = Statistics(_protoDataManager);
  // The values go into locals first, here and in the events below, so the order of the reads does
  // not depend on the order of the JSON keys. Moving a read into its Add call could change which
  // totals are reported.
  const int32_t playedGames = stats.GetNbPlayedGames();
  const float totalAppTime = stats.GetTotalAppTime();
  const float totalPlayedTime = stats.GetTotalPlayedTime();

  JsonValue value = JsonValue::Object();
  value.Add(valueMaxLevelApp, maxLevel);
  value.Add(ProtoDataConstants::PlayedGames, playedGames);
  value.Add(ProtoDataConstants::TotalAppTime, totalAppTime);
  value.Add(ProtoDataConstants::TotalPlayedTime, totalPlayedTime);
  SendEvent("application_start", value.ToJson());
}

// Opens a level in the statistics and reports its start. The two maxima are only passed on to the
// event, while the totals come from the statistics.
void GameEventSender::SendStartLevelEvent(int32_t levelId, int32_t levelMaxObstacle,
                                          int32_t levelMaxBonus) {
  ProtoDataManager& stats = Statistics(_protoDataManager);
  // Comes before the reads, so whatever starting a level changes is already part of this event.
  stats.StartLevel();
  // Kept for SendCriticalFramerateEvent, which has no level argument. The other typed events here
  // report the id they are given and leave this one alone.
  _levelId = levelId;
  const int32_t fps = stats.GetFps();
  const int32_t playedGames = stats.GetNbPlayedGames();
  const float totalAppTime = stats.GetTotalAppTime();
  const float totalPlayedTime = stats.GetTotalPlayedTime();
  const int32_t totalObstacles = stats.GetTotalNbObstacle();
  const int32_t totalBonus = stats.GetTotalNbBonus();
  // Read last but written fourth, an example of the read order and the key order being
  // independent.
  const int32_t softCurrency = stats.GetSoftCurrencyBalance();

  JsonValue value = JsonValue::Object();
  value.Add(valueLevelId, levelId);
  value.Add(valueLevelMaxObstacle, levelMaxObstacle);
  value.Add(valueLevelMaxBonus, levelMaxBonus);
  value.Add(ProtoDataConstants::TotalSoftCurrency, softCurrency);
  value.Add(valuefps, fps);
  value.Add(ProtoDataConstants::PlayedGames, playedGames);
  value.Add(ProtoDataConstants::TotalAppTime, totalAppTime);
  value.Add(ProtoDataConstants::TotalPlayedTime, totalPlayedTime);
  value.Add(ProtoDataConstants::TotalNbObstacles, totalObstacles);
  value.Add(ProtoDataConstants::TotalNbBonus, totalBonus);
  SendEvent("start_level", value.ToJson());
}

// Closes the level and reports its own counts together with the running totals. The id is the
// caller's and is not compared with the one kept at the start.
void GameEventSender::SendEndLevelEvent(int32_t levelId, bool win) {
  ProtoDataManager& stats = Statistics(_protoDataManager);
  // Stops the level before the first read, so the level time and the totals below describe a level
  // that has ended. Placed after the reads, it would leave the event with values from before the
  // stop.
  stats.StopLevel();
  const int32_t fps = stats.GetFps();
  const int32_t playedGames = stats.GetNbPlayedGames();
  const float totalAppTime = stats.GetTotalAppTime();
  const float totalPlayedTime = stats.GetTotalPlayedTime();
  const float levelTime = stats.GetCurrentLevelTime();
  const int32_t totalObstacles = stats.GetTotalNbObstacle();
  const int32_t totalBonus = stats.GetTotalNbBonus();
  const int32_t levelObstacles = stats.GetLevelNbObstacle();
  const int32_t levelBonus = stats.GetLevelNbBonus();
  const int32_t softCurrency = stats.GetSoftCurrencyBalance();
  // The caller passes neither progress nor score. Both are what the statistics hold, as set
  // through SendLevelProgressChangeEvent and SendLevelScoreChangeEvent.
  const float progress = stats.GetLevelProgress();
  const int32_t score = stats.GetLevelScore();

  JsonValue value = JsonValue::Object();
  value.Add(valueLevelId, levelId);
  value.Add(valueWin, win);
  value.Add(valueLevelProgress, progress);
  value.Add(valueLevelScore, score);
  value.Add(valueLevelObstacle, levelObstacles);
  value.Add(valueLevelBonus, levelBonus);
  value.Add(ProtoDataConstants::TotalSoftCurrency, softCurrency);
  value.Add(valuefps, fps);
  value.Add(ProtoDataConstants::PlayedGames, playedGames);
  value.Add(ProtoDataConstants::TotalAppTime, totalAppTime);
  value.Add(ProtoDataConstants::TotalPlayedTime, totalPlayedTime);
  value.Add(valueLevelTime, levelTime);
  value.Add(ProtoDataConstants::TotalNbObstacles, totalObstacles);
  value.Add(ProtoDataConstants::TotalNbBonus, totalBonus);
  SendEvent("end_level", value.ToJson());
}

// Reports the same three totals as the application start, read in the same order, and needs no
// level id.
void GameEventSender::SendFinishAllLevelsEvent() {
  ProtoDataManager& stats = Statistics(_protoDataManager);
  const int32_t playedGames = stats.GetNbPlayedGames();
  const float totalAppTime = stats.GetTotalAppTime();
  const float totalPlayedTime = stats.GetTotalPlayedTime();

  JsonValue value = JsonValue::Object();
  value.Add(ProtoDataConstants::PlayedGames, playedGames);
  value.Add(ProtoDataConstants::TotalAppTime, totalAppTime);
  value.Add(ProtoDataConstants::TotalPlayedTime, totalPlayedTime);
  SendEvent("finish_game", value.ToJson());
}

void GameEventSender::SendLevelProgressChangeEvent(int32_t levelId, float progress) {
  ProtoDataManager& stats = Statistics(_protoDataManager);
  // Stored before the event is built, so that later events which take no progress argument, such
  // as the end of a level or a perfect action, can report it too.
  stats.SetLevelProgress(progress);
  const int32_t fps = stats.GetFps();
  const float totalAppTime = stats.GetTotalAppTime();
  const float levelTime = stats.GetCurrentLevelTime();
  const int32_t levelObstacles = stats.GetLevelNbObstacle();
  const int32_t levelBonus = stats.GetLevelNbBonus();
  const int32_t softCurrency = stats.GetSoftCurrencyBalance();
  // Read back instead of reusing the argument, so the event carries the value that the statistics
  // hold.
  const float levelProgress = stats.GetLevelProgress();

  JsonValue value = JsonValue::Object();
  value.Add(valueLevelId, levelId);
  value.Add(valueLevelProgress, levelProgress);
  value.Add(valueLevelObstacle, levelObstacles);
  value.Add(valueLevelBonus, levelBonus);
  value.Add(ProtoDataConstants::TotalSoftCurrency, softCurrency);
  value.Add(valuefps, fps);
  value.Add(ProtoDataConstants::TotalAppTime, totalAppTime);
  value.Add(valueLevelTime, levelTime);
  SendEvent("level_progress_change", value.ToJson());
}

// Follows the same path as the progress event: store, read back, send. Each of the two events
// carries only its own value, so a score change does not repeat the progress.
void GameEventSender::SendLevelScoreChangeEvent(int32_t levelId, int32_t score) {
  ProtoDataManager& stats = Statistics(_protoDataManager);
  stats.SetLevelScore(score);
  const int32_t fps = stats.GetFps();
  const float totalAppTime = stats.GetTotalAppTime();
  const float levelTime = stats.GetCurrentLevelTime();
  const int32_t levelObstacles = stats.GetLevelNbObstacle();
  const int32_t levelBonus = stats.GetLevelNbBonus();
  const int32_t softCurrency = stats.GetSoftCurrencyBalance();
  const int32_t levelScore = stats.GetLevelScore();

  JsonValue value = JsonValue::Object();
  value.Add(valueLevelId, levelId);
  value.Add(valueLevelScore, levelScore);
  value.Add(valueLevelObstacle, levelObstacles);
  value.Add(valueLevelBonus, levelBonus);
  value.Add(ProtoDataConstants::TotalSoftCurrency, softCurrency);
  value.Add(valuefps, fps);
  value.Add(ProtoDataConstants::TotalAppTime, totalAppTime);
  value.Add(valueLevelTime, levelTime);
  SendEvent("level_score_change", value.ToJson());
}

// Takes no arguments, so a caller that only watches the frame rate need not know the level. The id
// is the one from the last SendStartLevelEvent, which must therefore come first for the id to
// match the level being played.
void GameEventSender::SendCriticalFramerateEvent() {
  ProtoDataManager& stats = Statistics(_protoDataManager);
  const int32_t fps = stats.GetFps();
  const float levelTime = stats.GetCurrentLevelTime();

  JsonValue value = JsonValue::Object();
  value.Add(valueLevelId, _levelId);
  value.Add(valueLevelTime, levelTime);
  value.Add(valuefps, fps);
  SendEvent("critical_framerate", value.ToJson());
}

// Reports progress and score together with the named action, and sets neither of them.
void GameEventSender::SendPerfectActionEvent(int32_t levelId,
                                             const std::optional<std::string>& action) {
  ProtoDataManager& stats = Statistics(_protoDataManager);
  const int32_t fps = stats.GetFps();
  const float levelTime = stats.GetCurrentLevelTime();
  const int32_t softCurrency = stats.GetSoftCurrencyBalance();
  const float progress = stats.GetLevelProgress();
  const int32_t score = stats.GetLevelScore();

  JsonValue value = JsonValue::Object();
  value.Add(valueLevelId, levelId);
  value.Add(valueLevelProgress, progress);
  value.Add(valueLevelScore, score);
  value.Add(ProtoDataConstants::TotalSoftCurrency, softCurrency);
  value.Add(valueAction, action);
  value.Add(valuefps, fps);
  value.Add(valueLevelTime, levelTime);
  SendEvent("perfect_action", value.ToJson());
}

// Does not look up the statistics, so a missing manager does not raise the error from Statistics
// here.
void GameEventSender::SendEnterMenuEvent(const std::optional<std::string>& menuName) {
  JsonValue value = JsonValue::Object();
  value.Add(valueMenuName, menuName);
  SendEvent("enter_menu", value.ToJson());
}

// Has the same single key as the enter event, and only the event type tells them apart. No open
// menu is remembered, so an exit is sent whether or not an enter came before it.
void GameEventSender::SendExitMenuEvent(const std::optional<std::string>& menuName) {
  JsonValue value = JsonValue::Object();
  value.Add(valueMenuName, menuName);
  SendEvent("exit_menu", value.ToJson());
}

// Sent as "hard_currency_change" on purpose: the backend has always received the two currency
// events under each other's type, and its reports depend on it.
void GameEventSender::SendSoftCurrencyChangeEvent(int32_t newValue,
                                                  const std::optional<std::string>& reason) {
  ProtoDataManager& stats = Statistics(_protoDataManager);
  // Must be read before the change below, as it is both the base of the difference and the old
  // value in the event.
  const int32_t oldValue = stats.GetSoftCurrencyBalance();
  // The statistics take a difference, not a new balance: going from 100 to 70 passes -30. The
  // subtraction is done unsigned because signed overflow is undefined, while unsigned wraps: from
  // -1 to 2147483647 gives -2147483648.
  stats.ChangeSoftCurrencyBalance(
      static_cast<int32_t>(static_cast<uint32_t>(newValue) - static_cast<uint32_t>(oldValue)));

  JsonValue value = JsonValue::Object();
  value.Add(valueOldCurrencyValue, oldValue);
  value.Add(valueNewCurrencyValue, newValue);
  value.Add(valueReason, reason);
  SendEvent("hard_currency_change", value.ToJson());
}

// Sent as "soft_currency_change" on purpose (see above); the hard currency has no statistics.
void GameEventSender::SendHardCurrencyChangeEvent(int32_t newValue,
                                                  const std::optional<std::string>& reason) {
  JsonValue value = JsonValue::Object();
  // A fixed 0, not a balance: a change to 50 is reported as going from 0 to 50, whatever the
  // amount was before.
  value.Add(valueOldCurrencyValue, 0);
  value.Add(valueNewCurrencyValue, newValue);
  value.Add(valueReason, reason);
  SendEvent("soft_currency_change", value.ToJson());
}

// Puts the caller's own object under a single key beside the level, action and time, so its keys
// cannot clash with those of the event.
void GameEventSender::SendGenericActionEvent(int32_t levelId,
                                             const std::optional<std::string>& action,
                                             const platform::JsonValue& value) {
  // Checked first, so a value of another JSON type is refused before the statistics are touched or
  // anything is sent. An object with no keys passes.
  if (!value.IsNull() && value.type() != JsonValue::Type::Object)
    throw std::invalid_argument(
        "[GameEventSender] A generic action's value must be a JSON object or null");
  ProtoDataManager& stats = Statistics(_protoDataManager);
  const float levelTime = stats.GetCurrentLevelTime();

  JsonValue object = JsonValue::Object();
  object.Add(valueLevelId, levelId);
  object.Add(valueAction, action);
  object.Add(valueLevelTime, levelTime);
  // A null value leaves the key out altogether instead of writing a null.
  if (!value.IsNull()) object.Add(valueGenericActionValue, value);
  SendEvent("generic_action", object.ToJson());
}

// Sends the event type alone, with no JSON value and no statistics. AdsEventStrategyImpl calls
// SendAdDisplayed on its sender once enough time has gathered; a direct call has no such spacing.
void GameEventSender::SendAdDisplayed() { SendEvent("simulate_ad_display"); }

} // namespace tulvex
