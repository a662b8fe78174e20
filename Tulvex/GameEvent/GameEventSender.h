#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/Event.h"
#include "Tulvex/GameEvent/EventInterceptor.h"
#include "Tulvex/GameEvent/GameEventSettings.h"
#include "Tulvex/GameEvent/IGameEventSender.h"
#include "Tulvex/GameEvent/Query.h"
#include "platform/engine/Component.h"
#include "platform/engine/FaultNotice.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Task.h"
#include "platform/net/Reachability.h"

namespace tulvex {

class GameEventStorage;
class InstallationIdProvider;
class ProtoDataManager;

// The one object through which events are reported. Each event is enriched, shown to the
// interceptors and built; online it is queued and goes out in a batch 1.5 s of game time after
// the last event, offline it is appended to the event file. A post that fails for a reason that
// may pass (network, time-out, 408, 429, 5xx) is posted again as it is after a back-off, before
// anything newer; only one post is in flight at a time. The event file holds every event from
// the end of the frame that accepted it until a post of it is answered, so a kill of the process
// loses none of them. A batch whose answer was lost goes again with the same "Idempotency-Key",
// in this run or the next, so a server that honours the key stores it once. A second sender
// removes itself.
class GameEventSender : public platform::Component, public IGameEventSender {
public:
  static constexpr int32_t MaximumNumberOfEventsPersisted = 500;
  static constexpr float SendJobDebounceTime = 1.5f;
  static const platform::WaitForSeconds WaitDebounceTime;
  // Back-off after a failed post, in real seconds: doubling from the first delay up to the
  // longest, each drawn between half and all of it; a longer "Retry-After" wins, up to an hour.
  static constexpr double FirstRetryDelay = 2;
  static constexpr double LongestRetryDelay = 300;
  static constexpr double LongestRetryAfter = 3600;

  GameEventSender();
  ~GameEventSender() override;

  // The live sender; throws std::invalid_argument when there is none.
  static GameEventSender& Instance();
  const std::string& InstallationId() const;

  void SendEvent(Event::Text eventType, Event::Text eventValue = "") override;
  void SendEvent(Event::Builder& eventBuilder) override;
  // The same interceptor object is kept once; throws std::invalid_argument on none.
  void AddInterceptor(std::shared_ptr<EventInterceptor> interceptor) override;
  void Init(ProtoDataManager* protoDataManager);

  // The typed events (GameEventSenderCatalogue.cpp).
  void SendApplicationStartEvent(int32_t maxLevel) override;
  void SendStartLevelEvent(int32_t levelId, int32_t levelMaxObstacle,
                           int32_t levelMaxBonus) override;
  void SendEndLevelEvent(int32_t levelId, bool win) override;
  void SendFinishAllLevelsEvent() override;
  void SendLevelProgressChangeEvent(int32_t levelId, float progress) override;
  void SendLevelScoreChangeEvent(int32_t levelId, int32_t score) override;
  void SendCriticalFramerateEvent() override;
  void SendPerfectActionEvent(int32_t levelId, const std::optional<std::string>& action) override;
  void SendEnterMenuEvent(const std::optional<std::string>& menuName) override;
  void SendExitMenuEvent(const std::optional<std::string>& menuName) override;
  void SendSoftCurrencyChangeEvent(int32_t newValue,
                                   const std::optional<std::string>& reason) override;
  void SendHardCurrencyChangeEvent(int32_t newValue,
                                   const std::optional<std::string>& reason) override;
  void SendGenericActionEvent(int32_t levelId, const std::optional<std::string>& action,
                              const platform::JsonValue& value) override;
  void SendAdDisplayed() override;

  void Awake() override;
  void OnApplicationPause(bool paused) override;
  // Writes the events accepted online during the frame to the event file.
  void LateUpdate() override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

private:
  void InternalSendEvent(Event::Builder& builder, bool builderIsOurs);
  void InternalSetup();
  // Puts the five common fields; returns the reachability that "online" was made from.
  platform::NetworkReachability EnrichEventBuilder(Event::Builder& builder);
  void PersistEvent(Event event);
  void ScheduleSendJob();
  // Waits the debounce time (not for a retry) and on until the last event's due time, then for
  // the post in flight and the back-off.
  platform::Task SendJob(bool debounce = true);
  static bool IsNetworkReachable();
  static bool IsDevelopmentBuild();
  static bool IsEditor();
  std::string GetVendorId() const;
  void InitAppsFlyer();
  void InitAppsFlyerForAndroid();
  void SendAdvertisingIdentifier();
  void SendAppIds();

  // Delivery of batches.
  bool EndpointAllowed() const;
  // Makes the batch the unanswered one, writes it ahead and posts it.
  void StartPost(std::vector<Event> batch);
  void SetUnansweredBatch(std::vector<Event> batch);
  // The batch an earlier run left unanswered at the head of the file.
  void RestoreUnansweredBatch();
  // An answer came that settles the unanswered batch: it leaves the file.
  void SettleUnansweredBatch();
  void PostUnanswered();
  platform::Task PostJob(std::string body);
  void OnPostFinished(const Query::Result* result);
  bool PostInFlight();
  void SendOnIfWaiting();
  // Appends the pending events to the stored list.
  void StorePending();
  void TrimStored();
  void SaveStored();
  // Runs a write of the event files; a failure is noted, never thrown.
  void Store(const std::function<void()>& write);
  double NextRetryDelay(const std::string& retryAfter);

  static platform::Ref<GameEventSender> _instance;

  std::optional<GameEventSettings> InternalGameEventSettings;
  std::unique_ptr<InstallationIdProvider> _installationIdProvider;
  std::unique_ptr<GameEventStorage> _eventStorage;
  std::vector<Event> _persistedEvents;
  std::vector<Event> _pendingEvents;
  bool _unsavedPending = false; // online events accepted this frame, not yet in the file
  platform::TaskHandle _sendJobCoroutine;
  double _sendDueAt = 0; // game time at which the waiting batch may leave
  const std::chrono::system_clock::time_point _epochDateTime{};
  std::vector<std::shared_ptr<EventInterceptor>> _interceptors;
  ProtoDataManager* _protoDataManager = nullptr;
  int32_t _levelId = 0;

  const std::string valueMaxLevelApp = "max_level_app";
  const std::string valueLevelId = "levelId";
  const std::string valuefps = "fps";
  const std::string valueLevelMaxObstacle = "level_max_obstacle";
  const std::string valueLevelMaxBonus = "level_max_bonus";
  const std::string valueLevelObstacle = "level_obstacle";
  const std::string valueLevelBonus = "level_bonus";
  const std::string valueWin = "win";
  const std::string valueLevelProgress = "level_progress";
  const std::string valueLevelScore = "level_score";
  const std::string valueLevelTime = "level_time";
  const std::string valueAction = "action";
  const std::string valueMenuName = "menu_name";
  const std::string valueOldCurrencyValue = "old_value";
  const std::string valueNewCurrencyValue = "new_value";
  const std::string valueReason = "reason";
  const std::string valueGenericActionValue = "value";
  const std::string valuePrototypeKey = "app_key";

  // The batch last posted until an answer settles it; while it is unanswered it is posted again
  // as it is, body and key, before anything newer.
  std::vector<Event> _unansweredBatch;
  std::string _unansweredBody;
  std::string _unansweredKey;             // the "Idempotency-Key" header: a digest of the body
  platform::TaskHandle _postJobCoroutine; // waits for the post and settles its outcome
  platform::TaskHandle _postCoroutine;    // the post itself
  int _failedPosts = 0;
  double _retryNotBefore = 0; // real seconds since start-up
  std::minstd_rand _jitter;   // not the game's seeded generator: the network must not shift it
  bool _started = false;      // the set-up went through; until then every event is dropped
  platform::FaultNotice _storeFault;
};

} // namespace tulvex
