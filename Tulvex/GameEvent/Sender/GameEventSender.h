#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/Delivery/BatchDelivery.h"
#include "Tulvex/GameEvent/Delivery/EventOutbox.h"
#include "Tulvex/GameEvent/Delivery/OutboxWriteAhead.h"
#include "Tulvex/GameEvent/Delivery/Query.h"
#include "Tulvex/GameEvent/Delivery/RetryPolicy.h"
#include "Tulvex/GameEvent/Record/Event.h"
#include "Tulvex/GameEvent/Record/EventInterceptor.h"
#include "Tulvex/GameEvent/Sender/GameEventSettings.h"
#include "Tulvex/GameEvent/Sender/IGameEventSender.h"
#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Task.h"
#include "platform/engine/Time.h"
#include "platform/net/Reachability.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/FileWriter.h"

namespace tulvex {

class GameEventStorage;
class InstallationIdProvider;
class ProtoDataManager;

// The one object through which events are reported. Each event is enriched, shown to the
// interceptors and built, then joins the outbox (EventOutbox), online or not. Batches leave 1.5 s
// of game time after the last event, or at once when a whole batch (500 events or 512 KiB; in a
// page 64 KiB, what a request left behind as it closes may carry) waits; one post is in flight
// at a time. Only a 2xx answer delivers a batch; 400 and 422 drop it; 413 splits it (the size
// grows back once posts are delivered); any other outcome keeps it for a retry after the
// back-off of RetryPolicy, as it is, under the same "Idempotency-Key", in this run or the next.
// While events cannot be sent (offline, posts failing, or a post out and not answered), at most 500
// wait behind the batch; the oldest beyond that are dropped, and the log says how many. The outbox
// is written ahead to the event file's journal at the end of each frame that changed it, so a kill
// loses no event accepted in a completed frame, and is folded into the event file (flushed) when
// the journal grows, before the file lags an accepted event by SecondsTheFileLags, and at pause and
// quit. A pause waits a moment for the answer of a post in flight; the quit also sends what waits.
// A failing disk does not stop delivery: events are kept in memory and written again once it can. A
// second sender removes itself.
class GameEventSender : public platform::Component, public IGameEventSender {
public:
  static constexpr int32_t MaximumNumberOfEventsPersisted = 500;
  static constexpr float SendJobDebounceTime = 1.5f;
  static const platform::WaitForSeconds WaitDebounceTime;
  // Back-off after a failed post, in real seconds (RetryPolicy).
  static constexpr double FirstRetryDelay = RetryPolicy::FirstRetryDelay;
  static constexpr double LongestRetryDelay = RetryPolicy::LongestRetryDelay;
  static constexpr double LongestRetryAfter = RetryPolicy::LongestRetryAfter;
  // When the journal is folded into the event file, and how often a file that could not be
  // read or written is tried again (OutboxWriteAhead).
  static constexpr size_t JournalFoldBytes = OutboxWriteAhead::JournalFoldBytes;
  static constexpr double SecondsBetweenFolds = OutboxWriteAhead::SecondsBetweenFolds;
  static constexpr double SecondsTheFileLags = OutboxWriteAhead::SecondsTheFileLags;
  static constexpr double SecondsBeforeLagFold = OutboxWriteAhead::SecondsBeforeLagFold;
  static constexpr double SecondsBetweenStorageRetries =
      OutboxWriteAhead::SecondsBetweenStorageRetries;
  // How often the reachability is looked at while events wait.
  static constexpr double SecondsBetweenReachabilityChecks = 1;

  GameEventSender();
  ~GameEventSender() override;

  // For a run that is not play (a replay): a sender made from then on reports nothing, posts
  // nothing and keeps no file; the game's calls are dropped.
  static void ReportNothing(bool nothing);

  // The live sender; throws std::invalid_argument when there is none.
  static GameEventSender& Instance();
  const std::string& InstallationId() const;

  void SendEvent(Event::Text eventType, Event::Text eventValue = "") override;
  void SendEvent(Event::Builder& eventBuilder) override;
  // The same interceptor object is kept once; throws std::invalid_argument on none.
  void AddInterceptor(std::shared_ptr<EventInterceptor> interceptor) override;
  void Init(ProtoDataManager* protoDataManager);
  // For the kit's Flush: what waits leaves now, without the debounce (after a failed post once
  // its back-off is over), and the event file is written through.
  void SendWaitingNow();
  // Set up, nothing waits to be sent and no post is in flight.
  bool NothingWaiting() const;
  // The events accepted and not yet delivered, the unanswered batch's included.
  size_t EventsWaiting() const { return _outbox.Count(); }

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
  // Restarts delivery when the network comes back with events waiting.
  void Update() override;
  // Writes the frame's changes of the outbox ahead, to the event file's journal.
  void LateUpdate() override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

private:
  void InternalSendEvent(Event::Builder& builder, bool builderIsOurs);
  void InternalSetup();
  // Puts the five common fields; returns the reachability that "online" was made from.
  platform::NetworkReachability EnrichEventBuilder(Event::Builder& builder);
  void ScheduleSendJob();
  // With `debounce`, waits until the last event's due time (not when a whole batch waits); then
  // for the post in flight and the back-off.
  platform::Task SendJob(bool debounce = true);
  static bool IsNetworkReachable();
  static bool IsDevelopmentBuild();
  static bool IsEditor();
  void SendAdvertisingIdentifier();

  // Delivery of batches.
  bool EndpointAllowed() const;
  // Posts the unanswered batch, taking the next one first when there is none.
  void PostNext();
  platform::Task PostJob(std::string body, std::string key);
  void OnPostFinished(const Query::Result* result);
  bool PostInFlight();
  void SendOnIfWaiting();
  // Whether the events now waiting could not be sent: posts failing, or an endpoint refused.
  bool DeliveryBlocked() const;
  // At a pause or the quit: waits for the answer of the post in flight and, with `sendWaiting`,
  // posts what waits, all within the settings' QuitWaitSeconds, each answer recorded as on a
  // frame. In the browser nothing can be waited for.
  void DeliverBeforeLeaving(bool sendWaiting);
  // In a page, which cannot wait: the next batch goes as a request the page may leave behind.
  void SendLeftBehind();
  // In a page, at start: the first batch is cut from what the last visit left, before this
  // visit's events join.
  void TakeRestoredBatch();
  // The quit's rescue: what can be sent (if `wait`), then the event file written whole.
  void Leave(bool wait);

  static platform::Ref<GameEventSender> _instance;
  static bool _reportNothing;

  std::optional<GameEventSettings> InternalGameEventSettings;
  std::unique_ptr<InstallationIdProvider> _installationIdProvider;
  std::unique_ptr<GameEventStorage> _eventStorage;
  EventOutbox _outbox{static_cast<size_t>(MaximumNumberOfEventsPersisted)};
  platform::TaskHandle _sendJobCoroutine;
  double _sendDueAt = 0; // game time at which the waiting batch may leave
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

  platform::TaskHandle _postJobCoroutine; // waits for the post and settles its outcome
  platform::TaskHandle _postCoroutine;    // the post itself
  // The post's request and its outcome, while _postCoroutine runs and until its job sees it.
  platform::WebRequest* _postRequest = nullptr;
  std::shared_ptr<std::optional<Query::Result>> _postOutcome;
  // Which batch goes next, what its answer does to it, the back-off and the cap.
  BatchDelivery _delivery{_outbox, &platform::Time::realtimeSinceStartup, &platform::Time::UtcNow};
  bool _started = false; // the set-up went through; until then every event is dropped
  bool _endpointRefused = false;
  bool _quit = false;                // nothing starts again by itself after the quit
  double _nextReachabilityCheck = 0; // real seconds

  // The event file and its journal follow the outbox.
  std::unique_ptr<OutboxWriteAhead> _writeAhead;
};

} // namespace tulvex
