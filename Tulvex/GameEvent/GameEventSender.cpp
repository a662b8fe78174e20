#include "Tulvex/GameEvent/GameEventSender.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "Tulvex/GameEvent/AdvertisingIdUtils.h"
#include "Tulvex/GameEvent/GameEventInfos.h"
#include "Tulvex/GameEvent/GameEventStorage.h"
#include "Tulvex/GameEvent/InstallationIdProvider.h"
#include "Tulvex/GameEvent/TulvexEventConfigConst.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"
#include "platform/json/JsonValue.h"
#include "platform/net/RetryAfter.h"
#include "platform/net/Url.h"
#include "platform/net/WebRequest.h"
#include "platform/sdk/AppsFlyer.h"
#include "platform/storage/Sha256.h"

namespace tulvex {

using platform::NetworkReachability;

const platform::WaitForSeconds GameEventSender::WaitDebounceTime{SendJobDebounceTime};
platform::Ref<GameEventSender> GameEventSender::_instance;

GameEventSender::GameEventSender() : _jitter(std::random_device{}()) {}
GameEventSender::~GameEventSender() = default;

GameEventSender& GameEventSender::Instance() {
  GameEventSender* live = _instance.get();
  if (!live) throw std::invalid_argument("No GameEventSender has been attached to a scene.");
  return *live;
}

const std::string& GameEventSender::InstallationId() const {
  if (!_installationIdProvider) throw std::runtime_error("The GameEventSender is not set up");
  return _installationIdProvider->GetInstallationId();
}

void GameEventSender::Awake() {
  if (_instance.get() && _instance.get() != this) {
    platform::Engine::Current().DestroyImmediate(*this);
    return;
  }
  _instance = platform::RefTo(this);
  platform::Engine::Current().DontDestroyOnLoad(gameObject());
  try {
    InternalSetup();
  } catch (const std::exception& e) {
    // The game must play on without the kit: its calls are dropped, and this is said once.
    _started = false;
    _eventStorage.reset();
    platform::Log::Error(std::string("[GameEventSender] could not start (") + e.what() +
                         "); no events are reported in this run");
  }
}

void GameEventSender::InternalSetup() {
  InternalGameEventSettings =
      GameEventSettings::Load(TulvexEventConfigConst::TulvexEventSettingsAssetName);
  _installationIdProvider = std::make_unique<InstallationIdProvider>();
  _eventStorage = std::make_unique<GameEventStorage>();
  _persistedEvents = _eventStorage->GetSavedEvents();
  RestoreUnansweredBatch();
  _pendingEvents.clear();
  InitAppsFlyer();
  _started = true;
  SendAdvertisingIdentifier();
  SendAppIds();
}

void GameEventSender::Init(ProtoDataManager* protoDataManager) {
  _protoDataManager = protoDataManager;
}

void GameEventSender::SendEvent(Event::Text eventType, Event::Text eventValue) {
  if (!_started) return; // said once when the set-up failed
  Event::Builder builder(eventType, eventValue);
  InternalSendEvent(builder, true);
}

void GameEventSender::SendEvent(Event::Builder& eventBuilder) {
  if (!_started) return;
  InternalSendEvent(eventBuilder, false);
}

void GameEventSender::AddInterceptor(std::shared_ptr<EventInterceptor> interceptor) {
  if (!interceptor) throw std::invalid_argument("An interceptor cannot be null");
  if (std::find(_interceptors.begin(), _interceptors.end(), interceptor) == _interceptors.end())
    _interceptors.push_back(std::move(interceptor));
}

void GameEventSender::InternalSendEvent(Event::Builder& builder, bool builderIsOurs) {
  // One reading decides both the "online" field and where the event goes, so they agree.
  const NetworkReachability reachability = EnrichEventBuilder(builder);
  for (auto& interceptor : _interceptors) interceptor->Intercept(builder);
  // A caller's builder stays as it is; ours is about to go, so its fields move into the event.
  Event event = builderIsOurs ? std::move(builder).Build() : builder.Build();
  if (reachability != NetworkReachability::NotReachable) {
    _pendingEvents.push_back(std::move(event));
    // Written ahead at the end of the frame, once for all the frame's events: from then on it
    // survives a kill of the process before its batch is delivered.
    _unsavedPending = true;
    ScheduleSendJob();
  } else {
    PersistEvent(std::move(event));
  }
}

NetworkReachability GameEventSender::EnrichEventBuilder(Event::Builder& builder) {
  const std::optional<std::string> appsFlyerId = platform::AppsFlyer::getAppsFlyerId();
  const NetworkReachability reachability = platform::Reachability::internetReachability();
  const auto now = platform::Time::UtcNow();
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
  const int64_t ticks = std::chrono::duration_cast<Ticks>(now - _epochDateTime).count();
  const auto millis = static_cast<int64_t>(static_cast<double>(ticks) * 0.0001);
  builder.Put("installation_id", InstallationId())
      .Put("local_ts_millis", millis)
      .Put("online", reachability != NetworkReachability::NotReachable)
      .Put("vendor_id", GetVendorId())
      .Put("apps_flyer_id", appsFlyerId ? *appsFlyerId : std::string());
  return reachability;
}

void GameEventSender::PersistEvent(Event event) {
  if (static_cast<int32_t>(_persistedEvents.size()) >= MaximumNumberOfEventsPersisted)
    _persistedEvents.erase(_persistedEvents.begin());
  _persistedEvents.push_back(std::move(event));
  SaveStored();
}

// Each event pushes the batch back to 1.5 s of game time after it. Rather than a new task per
// event, the waiting job is given the new due time and waits on for it: the same timing without
// a task's allocations on the road of every event.
void GameEventSender::ScheduleSendJob() {
  _sendDueAt = platform::Time::time() + SendJobDebounceTime;
  if (_sendJobCoroutine.IsRunning()) return;
  _sendJobCoroutine = StartCoroutine(SendJob());
}

platform::Task GameEventSender::SendJob(bool debounce) {
  if (debounce) co_await WaitDebounceTime;
  // Not before the last event's due time, one post at a time, and none before the back-off of
  // a failed one is over.
  for (;;) {
    const double untilDue = _sendDueAt - platform::Time::time();
    if (untilDue > 1e-9) {
      co_await platform::WaitForSeconds{static_cast<float>(untilDue)};
      continue;
    }
    if (PostInFlight()) {
      co_await platform::WaitUntil{[this] { return !PostInFlight(); }};
      continue;
    }
    const double wait = _retryNotBefore - platform::Time::realtimeSinceStartup();
    if (wait > 0) {
      co_await platform::WaitForSecondsRealtime{static_cast<float>(wait)};
      continue;
    }
    break;
  }
  if (!IsNetworkReachable()) {
    _sendJobCoroutine = {};
    co_return;
  }
  if (!EndpointAllowed()) {
    // The events stay stored, for a build with a proper endpoint to send.
    if (!_pendingEvents.empty()) {
      StorePending();
      SaveStored();
    }
    _sendJobCoroutine = {};
    co_return;
  }
  if (!_unansweredBatch.empty()) {
    // Before anything newer: the same body again, so the server can tell it has it already.
    PostUnanswered();
    _sendJobCoroutine = {};
    co_return;
  }
  std::vector<Event> batch;
  if (!_pendingEvents.empty()) {
    batch = std::move(_pendingEvents);
    _pendingEvents.clear();
  }
  // The file keeps the batch until its post is answered: it is rewritten only then.
  if (!_persistedEvents.empty()) {
    std::move(_persistedEvents.begin(), _persistedEvents.end(), std::back_inserter(batch));
    _persistedEvents.clear();
  }
  if (batch.empty()) {
    _sendJobCoroutine = {};
    co_return;
  }
  StartPost(std::move(batch));
  _sendJobCoroutine = {};
}

bool GameEventSender::EndpointAllowed() const {
  const std::string& endpoint = InternalGameEventSettings->EndPointUrlForProduction;
  auto url = platform::Url::Parse(endpoint);
  if (url && (url->scheme == "https" || (url->scheme == "http" && url->IsLoopback()))) return true;
  // Only the origin is shown: the rest of a URL may carry secrets.
  platform::Log::Error(
      std::string("[GameEventSender] refusing to post events to ") +
      (url ? url->Origin() : std::string("an endpoint that is not a URL")) +
      ": the app key may only travel over https (or plain http to this machine); the events "
      "stay stored");
  return false;
}

void GameEventSender::StartPost(std::vector<Event> batch) {
  SetUnansweredBatch(std::move(batch));
  // The file must hold the batch at its head, and the count beside it, before the server can
  // see the batch. The file holds the pending events, then the stored ones, as the batch does,
  // so it needs rewriting only when events came this frame.
  if (_unsavedPending) SaveStored();
  // Without the count the batch is still posted: a later run may send it twice, never lose it.
  Store([&] { _eventStorage->SaveUnansweredBatchSize(_unansweredBatch.size()); });
  PostUnanswered();
}

void GameEventSender::SetUnansweredBatch(std::vector<Event> batch) {
  _unansweredBatch = std::move(batch);
  _unansweredBody = Event::ToJson(_unansweredBatch);
  // Named by its content: the same batch has the same key in every run, with nothing to store.
  _unansweredKey = "\"" + platform::Sha256::Hex(_unansweredBody) + "\"";
}

void GameEventSender::RestoreUnansweredBatch() {
  const size_t count = _eventStorage->GetUnansweredBatchSize();
  if (count == 0) return;
  if (count > _persistedEvents.size()) {
    // Left by a run that died as it settled a batch: the file no longer holds it.
    _eventStorage->ClearUnansweredBatch();
    return;
  }
  const auto end = _persistedEvents.begin() + static_cast<std::ptrdiff_t>(count);
  std::vector<Event> batch(std::make_move_iterator(_persistedEvents.begin()),
                           std::make_move_iterator(end));
  _persistedEvents.erase(_persistedEvents.begin(), end);
  SetUnansweredBatch(std::move(batch));
}

void GameEventSender::SettleUnansweredBatch() {
  _unansweredBatch.clear();
  _unansweredBody.clear();
  _unansweredKey.clear();
  SaveStored();
  _eventStorage->ClearUnansweredBatch();
}

void GameEventSender::PostUnanswered() {
  if (IsEditor() || IsDevelopmentBuild())
    platform::Log::Info(
        "[GameEventSender] send batch of: " + std::to_string(_unansweredBatch.size()) + " events.");
  _postJobCoroutine = StartCoroutine(PostJob(_unansweredBody));
}

platform::Task GameEventSender::PostJob(std::string body) {
  auto outcome = std::make_shared<std::optional<Query::Result>>();
  const GameEventSettings& settings = *InternalGameEventSettings;
  // The transfer settings ride on the custom-headers hook, which sees the request before it
  // is sent. A server that knows the idempotency key stores a batch sent twice once; one that
  // does not ignores the header.
  auto configure = [timeout = settings.TimeoutSeconds, caFile = settings.CaFile,
                    key = _unansweredKey](platform::WebRequest& request) {
    request.setTimeoutSeconds(timeout);
    if (!caFile.empty()) request.setCaFile(caFile);
    request.SetRequestHeader("Idempotency-Key", key);
  };
  const platform::TaskHandle post = StartCoroutine(Query::POST(
      settings.EndPointUrlForProduction, std::move(body), settings.XAppKey(),
      [outcome](const Query::Result& result) { *outcome = result; }, std::move(configure)));
  _postCoroutine = post;
  co_await post;
  // No outcome means the post task ended without an answer (it failed to start, say): the
  // events are kept like those of a network error.
  OnPostFinished(outcome->has_value() ? &**outcome : nullptr);
}

void GameEventSender::OnPostFinished(const Query::Result* result) {
  const size_t count = _unansweredBatch.size();
  if (result && result->IsSuccess) {
    SettleUnansweredBatch();
    _failedPosts = 0;
    _retryNotBefore = 0;
    SendOnIfWaiting();
    return;
  }
  const long code = result ? result->ResponseCode : 0;
  const bool mayPass = code == 0 || code == 408 || code == 429 || code >= 500;
  const std::string reason = result && result->ErrorString ? *result->ErrorString : "no answer";
  if (!mayPass) {
    // The server will refuse this batch every time: keeping it would block reporting for ever.
    platform::Log::Warning("[GameEventSender] the endpoint refused a batch of " +
                           std::to_string(count) + " events (" + reason + "); dropped");
    SettleUnansweredBatch();
    SendOnIfWaiting();
    return;
  }
  // The batch stays as it is, at the head of the file, for the retry. What came meanwhile is
  // stored under the cap of the event file: an endpoint that stays down must not make the list
  // that is rewritten with every event grow without end.
  if (!_pendingEvents.empty()) {
    StorePending();
    SaveStored();
  }
  ++_failedPosts;
  const double delay = NextRetryDelay(result ? result->RetryAfter : std::string());
  _retryNotBefore = platform::Time::realtimeSinceStartup() + delay;
  platform::Log::Warning("[GameEventSender] a batch of " + std::to_string(count) +
                         " events was not delivered (" + reason + "); kept for a retry in " +
                         std::to_string(static_cast<int>(std::ceil(delay))) + " s");
  if (!_sendJobCoroutine.IsRunning()) _sendJobCoroutine = StartCoroutine(SendJob(false));
}

// A post job ended from outside (its object deactivated, say) leaves its batch unanswered: the
// next job posts it again.
bool GameEventSender::PostInFlight() { return _postJobCoroutine.IsRunning(); }

// Events that came while a batch was unanswered wait for no new event to leave.
void GameEventSender::SendOnIfWaiting() {
  if ((!_pendingEvents.empty() || !_persistedEvents.empty()) && !_sendJobCoroutine.IsRunning())
    _sendJobCoroutine = StartCoroutine(SendJob(false));
}

double GameEventSender::NextRetryDelay(const std::string& retryAfter) {
  const int doublings = std::min(_failedPosts - 1, 30);
  const double ceiling = std::min(LongestRetryDelay, FirstRetryDelay * std::ldexp(1.0, doublings));
  std::uniform_real_distribution<double> draw(ceiling / 2, ceiling);
  double delay = draw(_jitter);
  if (auto asked = platform::RetryAfter::Seconds(retryAfter, platform::Time::UtcNow()))
    delay = std::max(delay, std::min(*asked, LongestRetryAfter));
  return delay;
}

void GameEventSender::StorePending() {
  std::move(_pendingEvents.begin(), _pendingEvents.end(), std::back_inserter(_persistedEvents));
  _pendingEvents.clear();
  TrimStored();
}

void GameEventSender::TrimStored() {
  const auto cap = static_cast<size_t>(MaximumNumberOfEventsPersisted);
  if (_persistedEvents.size() > cap)
    _persistedEvents.erase(_persistedEvents.begin(),
                           _persistedEvents.begin() +
                               static_cast<std::ptrdiff_t>(_persistedEvents.size() - cap));
}

void GameEventSender::LateUpdate() {
  if (_unsavedPending && _eventStorage) SaveStored();
}

// The file holds every event not yet delivered: the unanswered batch, then the pending events
// and the stored ones, in the order the next batch takes them.
void GameEventSender::SaveStored() {
  _unsavedPending = false;
  if (_unansweredBatch.empty() && _pendingEvents.empty()) {
    Store([&] { _eventStorage->SaveEvents(_persistedEvents); });
    return;
  }
  std::vector<Event> all;
  all.reserve(_unansweredBatch.size() + _pendingEvents.size() + _persistedEvents.size());
  for (const auto* list : {&_unansweredBatch, &_pendingEvents, &_persistedEvents})
    all.insert(all.end(), list->begin(), list->end());
  Store([&] { _eventStorage->SaveEvents(all); });
}

// A folder that cannot be written (full, read-only) must not take the game down: the events
// stay in memory under their cap, and the fault is said when it begins and when it ends.
void GameEventSender::Store(const std::function<void()>& write) {
  try {
    write();
  } catch (const std::exception& e) {
    _storeFault.Failed(std::string("[GameEventSender] cannot store events (") + e.what() +
                       "); up to " + std::to_string(MaximumNumberOfEventsPersisted) +
                       " are kept in memory");
    return;
  }
  _storeFault.Passed("[GameEventSender] events are stored again");
}

void GameEventSender::OnApplicationPause(bool paused) {
  if (!paused || !_eventStorage || _pendingEvents.empty()) return;
  // A paused app may be killed without another word: what is in memory goes to the file. The
  // waiting job still sends it from there.
  StorePending();
  SaveStored();
}

void GameEventSender::OnApplicationQuit() {
  if (!_eventStorage) return;
  // The transfer in flight dies with the process: its batch stays at the head of the file, and
  // the next run posts it again under the same key.
  for (platform::TaskHandle* job : {&_postJobCoroutine, &_postCoroutine, &_sendJobCoroutine}) {
    if (*job) StopCoroutine(*job);
    *job = {};
  }
  const bool changed = !_pendingEvents.empty();
  StorePending();
  if (changed) SaveStored();
}

void GameEventSender::OnDestroy() {
  // Torn down without a quit (the engine going away): the same rescue, once.
  if (_eventStorage && _instance.get() == this) OnApplicationQuit();
}

bool GameEventSender::IsNetworkReachable() {
  return platform::Reachability::internetReachability() != NetworkReachability::NotReachable;
}

bool GameEventSender::IsDevelopmentBuild() { return platform::Application::isDevelopmentBuild(); }
bool GameEventSender::IsEditor() { return platform::Application::isEditor(); }
std::string GameEventSender::GetVendorId() const { return "android-vendor-id"; }

void GameEventSender::InitAppsFlyer() {
  platform::AppsFlyer::setIsDebug(false);
  InitAppsFlyerForAndroid();
}

void GameEventSender::InitAppsFlyerForAndroid() {
  const auto& config = InternalGameEventSettings->AppsFlyerConfig;
  if (!config || !config->AppsFlyerDevKey)
    throw std::runtime_error(
        "AppsFlyer Dev Key is missing, check value into AppsFlyerSettings (ScripatableObject)");
  // The app id matters only on Apple devices; the settings carry it for them.
  platform::AppsFlyer::initSDK(*config->AppsFlyerDevKey, config->AppleAppId);
  platform::AppsFlyer::setCustomerUserId(_installationIdProvider->GetInstallationId());
  platform::AppsFlyer::startSDK();
}

void GameEventSender::SendAdvertisingIdentifier() {
  AdvertisingIdUtils::GetAsyncAdvertisingId([self = platform::RefTo(this)](
                                                const std::optional<std::string>& identifier) {
    GameEventSender* sender = self.get();
    if (!sender) return;
    try {
      sender->SendEvent("advertising_id", identifier);
    } catch (const std::exception& e) {
      platform::Log::Error(std::string("[GameEventSender] advertising_id not sent: ") + e.what());
    }
  });
}

void GameEventSender::SendAppIds() {
  platform::JsonValue value = platform::JsonValue::Object();
  value.Add(valuePrototypeKey, InternalGameEventSettings->PrototypeKey);
  value.Add("bundle", platform::Application::identifier());
  value.Add("event_sdk_version", GameEventInfos::GAME_EVENT_SENDER_VERSION);
  SendEvent("app_ids", value.ToJson());
}

} // namespace tulvex
