#pragma once

// A real endpoint on 127.0.0.1 and a run of the game's sender against it, for the sender's
// delivery tests.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Tulvex/GameEvent/Sender/AdvertisingIdUtils.h"
#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "platform/device/AdvertisingId.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/net/LocalHttpServer.h"
#include "platform/net/NetModule.h"
#include "platform/net/Reachability.h"
#include "platform/sdk/AppsFlyer.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Resources.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace kittest {

using namespace platform;
using nlohmann::json;
using testsupport::LocalHttpServer;
using tulvex::Event;
using tulvex::GameEventSender;
using tulvex::GameEventStorage;

// The endpoint as real ones behave: answers by a script of statuses (then 200), keeps the
// events of every batch it answered with a 2xx once per idempotency key, as a collector that
// honours the key does, and refuses bodies that are not JSON in UTF-8 with 400.
class Endpoint {
public:
  struct Answer {
    int status = 200;
    std::string retryAfter;
  };
  std::function<Answer(const httplib::Request&, size_t post)> answer = [this](auto&, size_t i) {
    return i < script.size() ? script[i] : Answer{};
  };
  std::vector<Answer> script;

  // How long each request is held before it is answered, as a slow endpoint does.
  std::atomic<int> holdMs{0};

  void Handle(const httplib::Request& req, httplib::Response& res) {
    if (const int hold = holdMs.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(hold));
    std::lock_guard<std::mutex> lock(m_);
    const size_t post = posts_.size();
    posts_.push_back(req.body);
    json body;
    try {
      body = json::parse(req.body);
    } catch (const std::exception&) {
      res.status = 400;
      return;
    }
    Answer a = answer(req, post);
    res.status = a.status;
    if (!a.retryAfter.empty()) res.set_header("Retry-After", a.retryAfter);
    if (a.status >= 300 && a.status < 400) res.set_header("Location", "http://192.0.2.1/ev");
    if (a.status < 200 || a.status >= 300) return;
    if (!keys_.insert(req.get_header_value("Idempotency-Key")).second) return;
    for (auto& e : body.at("events")) {
      const std::string type = e.at("event_type");
      if (type == "app_ids" || type == "advertising_id") continue;
      ++stored_[e.at("value").get<std::string>()];
    }
  }
  std::map<std::string, int> Stored() {
    std::lock_guard<std::mutex> lock(m_);
    return stored_;
  }
  std::vector<std::string> Posts() {
    std::lock_guard<std::mutex> lock(m_);
    return posts_;
  }
  // Every value stored exactly once.
  bool HasEachOnce(const std::vector<std::string>& values) {
    auto stored = Stored();
    if (stored.size() != values.size()) return false;
    for (auto& v : values)
      if (stored[v] != 1) return false;
    return true;
  }

private:
  std::mutex m_;
  std::vector<std::string> posts_;
  std::set<std::string> keys_;
  std::map<std::string, int> stored_;
};

// One run of the game's sender against an endpoint, in a data folder of its own.
class Kit {
public:
  explicit Kit(Endpoint& endpoint, const json& moreSettings = json::object())
      : server_([&](const httplib::Request& req, httplib::Response& res) {
          endpoint.Handle(req, res);
        }) {
    DataFolder::SetPath(dir.path() / "data");
    Resources::SetRoot(dir.path());
    AppsFlyer::Reset();
    AdvertisingId::ResetTestHooks();
    AdvertisingId::SetNeverAnswer(true);
    tulvex::AdvertisingIdUtils::ResetCache();
    Reachability::SetOverride(NetworkReachability::ReachableViaLocalAreaNetwork);
    Application::setDevelopmentBuild(false);
    json s = {
        {"AppsFlyerConfig", {{"AppsFlyerDevKey", "devkey0123456789abcdef"}, {"AppleAppId", ""}}},
        {"EndPointUrlForProduction", server_.Url()},
        {"PrototypeKey", "proto-key"},
        {"AndroidXAppKey", "key"}};
    s.update(moreSettings);
    std::filesystem::create_directories(dir.path() / "Resources");
    std::ofstream(dir.path() / "Resources" / "TulvexEventSettingsPrototype.json") << s.dump();
    engine.emplace();
    net = &engine->AddModule<NetModule>();
  }
  ~Kit() {
    engine.reset();
    DataFolder::SetPath({});
    Resources::SetRoot({});
    Reachability::SetOverride(std::nullopt);
    AdvertisingId::ResetTestHooks();
    tulvex::AdvertisingIdUtils::ResetCache();
    AppsFlyer::Reset();
  }

  GameEventSender& Start() {
    sender = &engine->CreateObject("sender").AddComponent<GameEventSender>();
    return *sender;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine->Frame(1.0f / 60);
  }
  bool PumpUntil(const std::function<bool()>& done, double wallSeconds = 20) {
    return testsupport::PumpUntil(*engine, done, wallSeconds);
  }
  std::vector<json> Stored() {
    return json::parse(Event::ToJson(GameEventStorage().GetSavedEvents()))
        .at("events")
        .get<std::vector<json>>();
  }

  testsupport::TempDir dir;
  testsupport::LogCapture log;
  std::optional<Engine> engine;
  NetModule* net = nullptr;
  GameEventSender* sender = nullptr;

private:
  LocalHttpServer server_;
};

} // namespace kittest
