#include "Tulvex/GameEvent/Sender/GameEventSender.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "Tulvex/GameEvent/Sender/AdvertisingIdUtils.h"
#include "Tulvex/GameEvent/Sender/AttributionStart.h"
#include "Tulvex/GameEvent/Sender/EventEnrichment.h"
#include "Tulvex/GameEvent/Sender/TulvexEventConfigConst.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "Tulvex/GameEvent/Storage/InstallationIdProvider.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"
#include "platform/net/RetryAfter.h"
#include "platform/net/Url.h"
#include "platform/net/WebRequest.h"
#include "platform/sdk/AppsFlyer.h"
#include "platform/storage/DataFolder.h"

namespace tulvex {

using platform::NetworkReachability;

const platform::WaitForSeconds GameEventSender::WaitDebounceTime{SendJobDebounceTime};
platform::Ref<GameEventSender> GameEventSender::_instance;
bool GameEventSender::_reportNothing = false;

void GameEventSender::ReportNothing(bool nothing) { _reportNothing = nothing; }

GameEventSender::GameEventSender() = default;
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
  if (_reportNothing) {
    // A replay would report its round as played, under a new installation each time.
    platform::Log::Info("[GameEventSender] this run is not play: no events are reported");
    return;
  }
  try {
    InternalSetup();
  } catch (const std::exception& e) {
    // The game must play on without the kit: its calls are dropped, and this is said once.
    _started = false;
    _writeAhead.reset();
    _eventStorage.reset();
    platform::Log::Error(std::string("[GameEventSender] could not start (") + e.what() +
                         "); no events are reported in this run");
  }
}

void GameEventSender::InternalSetup() {
  InternalGameEventSettings = GameEventSettings::LoadForSender();
  _installationIdProvider = std::make_unique<InstallationIdProvider>();
  _eventStorage = std::make_unique<GameEventStorage>();
  _writeAhead = std::make_unique<OutboxWriteAhead>(_outbox, *_eventStorage,
                                                   &platform::Time::realtimeSinceStartup);
  if (platform::WebRequest::CanSendLeftBehind()) {
    _outbox.SetLargestBatchBytes(platform::WebRequest::kLargestLeftBehind);
    _writeAhead->Restore();
    TakeRestoredBatch();
  } else {
    _writeAhead->Restore();
  }
  AttributionStart::StartSdk(*InternalGameEventSettings,
                             _installationIdProvider->GetInstallationId());
  _started = true;
  SendAdvertisingIdentifier();
  SendEvent("app_ids", AttributionStart::AppIdsValue(*InternalGameEventSettings));
}

// A page that closed may have left its next batch behind with its record of that batch not yet
// in the page's storage (the browser drops what a closing page still writes). That batch was cut
// from the head of what waited, as this one is, and nothing of this visit has joined yet: it is
// the same body under the same key, which a collector that honours the key stores once.
void GameEventSender::TakeRestoredBatch() {
  if (_outbox.HasUnanswered() || _outbox.Empty()) return;
  if (_delivery.TakeBatch(false)) _writeAhead->WriteAhead();
}

void GameEventSender::Init(ProtoDataManager* protoDataManager) {
  _protoDataManager = protoDataManager;
}

void GameEventSender::SendWaitingNow() {
  if (!_started || _quit) return;
  _writeAhead->FoldUnlessDurable();
  if (_outbox.Empty() || _endpointRefused) return;
  _sendDueAt = platform::Time::time();
  // A post in flight sends on what waits behind it when it is answered.
  if (!_sendJobCoroutine.IsRunning() && !PostInFlight())
    _sendJobCoroutine = StartCoroutine(SendJob(false));
}

bool GameEventSender::NothingWaiting() const {
  return _started && _outbox.Empty() && !_postJobCoroutine.IsRunning();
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
  // Online or not, the event waits in the outbox. Online it is written ahead at the end of the
  // frame, once for all the frame's events; offline at once, as it is stored for later. From
  // then on it survives a kill of the process.
  _outbox.Add(std::move(event));
  _writeAhead->NoteAccepted();
  if (reachability == NetworkReachability::NotReachable) {
    _delivery.TrimToCap();
    _writeAhead->WriteAhead();
    return;
  }
  // While events cannot leave (posts failing, or one out and not answered, however long the
  // endpoint holds it), the cap holds at once.
  if (DeliveryBlocked() || PostInFlight()) _delivery.TrimToCap();
  ScheduleSendJob();
}

NetworkReachability GameEventSender::EnrichEventBuilder(Event::Builder& builder) {
  const std::optional<std::string> appsFlyerId = platform::AppsFlyer::getAppsFlyerId();
  const NetworkReachability reachability = platform::Reachability::internetReachability();
  EventEnrichment::Put(builder, InstallationId(), reachability, platform::Time::UtcNow(),
                       appsFlyerId);
  return reachability;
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
  // Not before the last event's due time (unless a whole batch waits, or the rest of a batch cut
  // by its limits), one post at a time, and none before the back-off of a failed one is over.
  // Within a tenth of a millisecond of the due time counts as due: the frames' sum of deltas
  // may fall short of it by a rounding.
  constexpr double kDueSlack = 1e-4;
  auto due = [this] {
    return _delivery.sendAtOnce() || _outbox.FullBatchWaiting() ||
           platform::Time::time() + kDueSlack >= _sendDueAt;
  };
  for (;;) {
    if (debounce && !due()) {
      co_await platform::WaitUntil{due};
      continue;
    }
    if (PostInFlight()) {
      co_await platform::WaitUntil{[this] { return !PostInFlight(); }};
      continue;
    }
    const double wait = _delivery.retryNotBefore() - platform::Time::realtimeSinceStartup();
    if (wait > 0) {
      co_await platform::WaitForSecondsRealtime{static_cast<float>(wait)};
      continue;
    }
    break;
  }
  _sendJobCoroutine = {};
  if (!IsNetworkReachable()) {
    // What waits now waits because it cannot be sent. The job starts again when the network
    // comes back (Update).
    _delivery.TrimToCap();
    co_return;
  }
  if (!EndpointAllowed()) {
    // The events stay stored, for a build with a proper endpoint to send.
    _endpointRefused = true;
    _delivery.TrimToCap();
    co_return;
  }
  PostNext();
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

void GameEventSender::PostNext() {
  if (!_delivery.TakeBatch(IsEditor() || IsDevelopmentBuild())) return;
  const EventOutbox::Batch& batch = _outbox.unanswered();
  // The journal says which events form the batch before the server can see it: after a kill,
  // the next run posts exactly this body again, under the same key.
  _writeAhead->WriteAhead();
  _postJobCoroutine = StartCoroutine(PostJob(batch.body, batch.key));
}

platform::Task GameEventSender::PostJob(std::string body, std::string key) {
  auto outcome = std::make_shared<std::optional<Query::Result>>();
  _postOutcome = outcome;
  const GameEventSettings& settings = *InternalGameEventSettings;
  // The transfer settings ride on the custom-headers hook, which sees the request before it
  // is sent. A server that knows the idempotency key stores a batch sent twice once; one that
  // does not ignores the header.
  // It runs as the post starts, within this step: the request it sees is the one a pause or the
  // quit waits for, while the post task lives.
  auto configure = [this, timeout = settings.TimeoutSeconds, caFile = settings.CaFile,
                    key = std::move(key)](platform::WebRequest& request) {
    request.setTimeoutSeconds(timeout);
    if (!caFile.empty()) request.setCaFile(caFile);
    request.SetRequestHeader("Idempotency-Key", key);
    _postRequest = &request;
  };
  const platform::TaskHandle post = StartCoroutine(Query::POST(
      settings.EndPointUrlForProduction, std::move(body), settings.XAppKey(),
      [outcome](const Query::Result& result) { *outcome = result; }, std::move(configure)));
  _postCoroutine = post;
  co_await post;
  _postRequest = nullptr;
  _postOutcome.reset();
  // No outcome means the post task ended without an answer (it failed to start, say): the
  // events are kept like those of a network error.
  OnPostFinished(outcome->has_value() ? &**outcome : nullptr);
}

void GameEventSender::OnPostFinished(const Query::Result* result) {
  if (_delivery.Settle(result) == BatchDelivery::Next::SendOn) {
    SendOnIfWaiting();
    return;
  }
  // Kept for the retry, which the job waits for.
  if (!_sendJobCoroutine.IsRunning()) _sendJobCoroutine = StartCoroutine(SendJob(false));
}

// A post job ended from outside (its object deactivated, say) leaves its batch unanswered: the
// next job posts it again.
bool GameEventSender::PostInFlight() { return _postJobCoroutine.IsRunning(); }

// Events that came while a batch was unanswered wait for no new event to leave.
void GameEventSender::SendOnIfWaiting() {
  if (!_outbox.Empty() && !_sendJobCoroutine.IsRunning())
    _sendJobCoroutine = StartCoroutine(SendJob(false));
}

bool GameEventSender::DeliveryBlocked() const { return _delivery.failing() || _endpointRefused; }

void GameEventSender::Update() {
  if (!_eventStorage || _quit) return;
  if (_writeAhead->Retry() && IsNetworkReachable()) SendOnIfWaiting();
  // A job that ended because the device was offline, or one that was stopped from outside:
  // when the network is there, what waits goes again.
  const double now = platform::Time::realtimeSinceStartup();
  if (now < _nextReachabilityCheck) return;
  _nextReachabilityCheck = now + SecondsBetweenReachabilityChecks;
  if (_outbox.Empty() || _endpointRefused || _sendJobCoroutine.IsRunning() || PostInFlight())
    return;
  if (IsNetworkReachable()) _sendJobCoroutine = StartCoroutine(SendJob(false));
}

void GameEventSender::LateUpdate() {
  if (!_eventStorage) return;
  _writeAhead->CollectWrites(false);
  _writeAhead->WriteAhead();
  _delivery.LogDrops(false);
  _writeAhead->FoldIfDue();
}

void GameEventSender::OnApplicationPause(bool paused) {
  if (!paused || !_eventStorage) return;
  // A paused app may be killed without another word: the answer of the post in flight is waited
  // for a moment and recorded, and everything accepted goes into the event file, flushed;
  // nothing is dropped for it. The waiting job still sends it.
  DeliverBeforeLeaving(false);
  SendLeftBehind();
  _writeAhead->FoldUnlessDurable();
  _delivery.LogDrops(true);
}

// A hidden page may be closed without another frame, and nothing can be waited for there: the
// next batch goes with a request the page may leave behind (every batch of a page fits one). It
// stays unanswered at the head of the file, so a page that lives on (or the next start) posts it
// again under the same key, which a collector that honours the key stores once. A post in flight
// dies with the page, however much of it the network had carried: its batch goes again so.
void GameEventSender::SendLeftBehind() {
  if (!platform::WebRequest::CanSendLeftBehind() || !_started || _endpointRefused ||
      _outbox.Empty() || !IsNetworkReachable() || !EndpointAllowed())
    return;
  if (!PostInFlight()) {
    if (!_delivery.TakeBatch(false)) return;
    _writeAhead->WriteAhead();
  }
  if (!_outbox.HasUnanswered()) return;
  const EventOutbox::Batch& batch = _outbox.unanswered();
  const GameEventSettings& settings = *InternalGameEventSettings;
  Query::POSTLeftBehind(settings.EndPointUrlForProduction, batch.body, settings.XAppKey(),
                        [key = batch.key](platform::WebRequest& request) {
                          request.SetRequestHeader("Idempotency-Key", key);
                        });
}

void GameEventSender::OnApplicationQuit() { Leave(true); }

void GameEventSender::Leave(bool wait) {
  if (!_eventStorage) return;
  _quit = true;
  // Within a moment: the answer of the post in flight, then what waits, so that the end of the
  // last round reaches the endpoint now and not at the next start (which may never come).
  if (wait) DeliverBeforeLeaving(true);
  // A transfer still in flight dies with the process: its batch stays at the head of the file,
  // and the next run posts it again under the same key.
  for (platform::TaskHandle* job : {&_postJobCoroutine, &_postCoroutine, &_sendJobCoroutine}) {
    if (*job) StopCoroutine(*job);
    *job = {};
  }
  _postRequest = nullptr;
  _writeAhead->FoldUnlessDurable();
  _delivery.LogDrops(true);
  if (!platform::DataFolder::lasting() && !_outbox.Empty())
    platform::Log::Warning("[GameEventSender] " + std::to_string(_outbox.Count()) +
                           " events could not be sent before the quit and are lost: this run's "
                           "data folder is not kept");
}

void GameEventSender::DeliverBeforeLeaving(bool sendWaiting) {
  if (!_started || !InternalGameEventSettings) return;
  using clock = std::chrono::steady_clock;
  const auto deadline =
      clock::now() + std::chrono::duration_cast<clock::duration>(
                         std::chrono::duration<double>(InternalGameEventSettings->QuitWaitSeconds));
  const auto left = [&] { return std::chrono::duration<double>(deadline - clock::now()).count(); };
  for (;;) {
    if (PostInFlight()) {
      std::optional<Query::Result> result;
      if (_postOutcome && _postOutcome->has_value()) {
        result = **_postOutcome; // answered; its job had not yet seen it
      } else if (_postRequest && _postCoroutine.IsRunning()) {
        if (!_postRequest->WaitUntilDone(left())) return; // not in time: kept unanswered
        result = Query::ResultOf(*_postRequest);
      } else {
        return;
      }
      for (platform::TaskHandle* job : {&_postJobCoroutine, &_postCoroutine}) {
        if (*job) StopCoroutine(*job);
        *job = {};
      }
      _postRequest = nullptr;
      _postOutcome.reset();
      OnPostFinished(&*result);
      continue;
    }
    if (!sendWaiting || left() <= 0 || _outbox.Empty() || _endpointRefused) return;
    if (!IsNetworkReachable() ||
        platform::Time::realtimeSinceStartup() < _delivery.retryNotBefore())
      return;
    if (!EndpointAllowed()) {
      _endpointRefused = true;
      return;
    }
    PostNext();
    if (!PostInFlight()) return;
  }
}

void GameEventSender::OnDestroy() {
  // Torn down without a quit (the engine going away): the same rescue, once, without waiting.
  if (_eventStorage && _instance.get() == this && !_quit) Leave(false);
}

bool GameEventSender::IsNetworkReachable() {
  return platform::Reachability::internetReachability() != NetworkReachability::NotReachable;
}

bool GameEventSender::IsDevelopmentBuild() { return platform::Application::isDevelopmentBuild(); }
bool GameEventSender::IsEditor() { return platform::Application::isEditor(); }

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

} // namespace tulvex
