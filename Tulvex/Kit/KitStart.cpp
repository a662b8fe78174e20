// Start: the options checked, the process-wide settings they name (identity, data folder,
// assets, reporting settings, network) put in place, and the kit set up on its loop.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <stdexcept>

#include "Tulvex/GameEvent/Sender/GameEventSettings.h"
#include "Tulvex/Kit/KitRunner.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/net/Reachability.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Resources.h"

namespace tulvex {
namespace {

// One kit with an engine of its own per process: the sender, the data folder and the identity
// are the process's.
std::atomic<bool> g_ownEngineKitRunning{false};

constexpr size_t kLongestAppId = 200;
constexpr size_t kLongestVersion = 64;

// The app id names a folder and travels in a header: no separators, no spaces, no "..".
void CheckAppId(const std::string& id) {
  if (id.empty()) throw std::invalid_argument("[Tulvex] Options::appId is required");
  const bool plain = std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
  });
  if (!plain || id.size() > kLongestAppId || id.front() == '.' ||
      id.find("..") != std::string::npos)
    throw std::invalid_argument("[Tulvex] Options::appId must be letters, digits, '.', '_' and "
                                "'-', at most 200, not starting with '.' nor holding \"..\"");
}

void CheckVersion(const std::string& version) {
  if (version.empty()) throw std::invalid_argument("[Tulvex] Options::appVersion is required");
  const bool plain = std::all_of(version.begin(), version.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' ||
           c == '+';
  });
  if (!plain || version.size() > kLongestVersion)
    throw std::invalid_argument("[Tulvex] Options::appVersion must be letters, digits, '.', '_', "
                                "'-' and '+', at most 64");
}

bool DefaultAsset(const Options& o) {
  return o.settingsAsset.empty() || o.settingsAsset == "TulvexEventSettingsPrototype";
}

// None when nothing replaces the asset: the sender reads it at its set-up as it always has.
std::optional<GameEventSettings> SettingsOf(const Options& o) {
  const bool replaced = !o.endpoint.empty() || !o.appKey.empty() || !o.caFile.empty();
  if (!replaced && DefaultAsset(o)) return std::nullopt;
  GameEventSettings settings;
  if (!o.endpoint.empty() && !o.appKey.empty()) {
    // Nothing to read: no attribution developer key either, which the attribution start takes
    // empty.
    settings.AppsFlyerConfig = AppsFlyerVariables{};
    settings.AppsFlyerConfig->AppsFlyerDevKey = std::string();
  } else {
    settings =
        GameEventSettings::Load(DefaultAsset(o) ? "TulvexEventSettingsPrototype" : o.settingsAsset);
  }
  if (!o.endpoint.empty()) settings.EndPointUrlForProduction = o.endpoint;
  if (!o.appKey.empty()) settings.SetXAppKey(o.appKey);
  if (!o.caFile.empty()) settings.CaFile = o.caFile;
  return settings;
}

} // namespace

LogLevel LogLevelOf(const Options& options) {
  return options.debugLog ? LogLevel::Debug : LogLevel::Release;
}

Kit Start(const Options& options) {
  CheckAppId(options.appId);
  CheckVersion(options.appVersion);
  Loop loop = options.loop;
  if (loop == Loop::Auto)
    loop = platform::Engine::TryCurrent() ? Loop::CurrentEngine : Loop::OwnThread;
  const bool ownEngine = loop != Loop::CurrentEngine;
  if (ownEngine && platform::Engine::TryCurrent())
    throw std::logic_error("[Tulvex] a platform::Engine runs already: start the kit on it "
                           "(Loop::CurrentEngine)");
  if (ownEngine && g_ownEngineKitRunning.exchange(true))
    throw std::logic_error("[Tulvex] the kit runs already in this process; one kit per process");

  const bool wasOffline = platform::Reachability::forcedOffline();
  auto restore = [ownEngine, wasOffline] {
    GameEventSettings::Provide(std::nullopt);
    platform::Application::SetIdentity("", "");
    platform::Reachability::SetForcedOffline(wasOffline);
    if (ownEngine) g_ownEngineKitRunning = false;
  };
  try {
    if (!options.assetsFolder.empty()) platform::Resources::SetRoot(options.assetsFolder);
    GameEventSettings::Provide(SettingsOf(options));
    platform::Application::SetIdentity(options.appId, options.appVersion);
    platform::DataFolder::SetPath(options.dataFolder.empty()
                                      ? platform::DataFolder::DefaultPathFor(options.appId)
                                      : options.dataFolder);
    // Made now, so that a folder that cannot be made is said by the start.
    platform::DataFolder::persistentDataPath();
    if (options.offline) platform::Reachability::SetForcedOffline(true);
    Kit kit;
    kit.runner_ = ownEngine ? MakeOwnEngineKitRunner(options, loop == Loop::OwnThread, restore)
                            : MakeEngineKitRunner(options);
    return kit;
  } catch (...) {
    // An own-engine runner that failed has put things back itself; doing it twice is harmless.
    restore();
    throw;
  }
}

const char* Version() { return TULVEX_VERSION; }

} // namespace tulvex
