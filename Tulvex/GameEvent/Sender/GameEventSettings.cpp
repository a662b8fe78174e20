/*
 * Turns a JSON asset into the settings the sender works with, or hands over settings supplied in
 * advance by the program. LoadForSender prefers the supplied value and otherwise goes through
 * Load, which reads the asset, has FromJson check and convert it, then resolves the certificate
 * path. The supplied value is the one piece of shared state, guarded by a mutex, so it has to be
 * in place before the sender's set-up asks for it. Malformed input throws, which
 * GameEventSender::Awake turns into a run without events; a bad time-out alone is only logged.
 */
#include "Tulvex/GameEvent/Sender/GameEventSettings.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Tulvex/GameEvent/Sender/TulvexEventConfigConst.h"
#include "platform/engine/Log.h"
#include "platform/json/JsonDepth.h"
#include "platform/storage/Resources.h"

namespace tulvex {
namespace {

using nlohmann::json;

// The messages name the field, never its value: some fields are secrets.
void ReadString(const json& object, const char* key, std::string& out) {
  // A missing or null field leaves `out` at its default, while "" overwrites it.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return;
  if (!it->is_string())
    throw std::runtime_error(std::string("Event settings: \"") + key + "\" must be a string");
  out = it->get<std::string>();
}

// A value that travels as an HTTP header: a line break in it would end the header, and every
// post would then fail and be retried for ever.
void RequireHeaderText(const std::string& value, const char* key) {
  if (std::any_of(value.begin(), value.end(), [](char c) {
        // Plain char may be signed: byte 0xC3 of a UTF-8 letter would then be -61, fall below 0x20
        // and be refused. As unsigned it is 195 and passes.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
      }))
    throw std::runtime_error(std::string("Event settings: \"") + key +
                             "\" holds a control character");
}

struct Provided {
  std::mutex mutex;
  std::optional<GameEventSettings> settings;
};
// A function-local static is built on first use, thread-safely, so Provide works even from another
// unit's static initialiser.
Provided& TheProvided() {
  static Provided provided;
  return provided;
}

} // namespace

// Passing nullopt withdraws the earlier value, and LoadForSender reads the asset again. A sender
// already set up keeps its own copy.
void GameEventSettings::Provide(std::optional<GameEventSettings> settings) {
  std::lock_guard lock(TheProvided().mutex);
  TheProvided().settings = std::move(settings);
}

GameEventSettings GameEventSettings::LoadForSender() {
  {
    // The lock covers only the copy; the block ends before Load, so reading the asset never holds
    // up Provide.
    std::lock_guard lock(TheProvided().mutex);
    if (TheProvided().settings) return *TheProvided().settings;
  }
  return Load(TulvexEventConfigConst::TulvexEventSettingsAssetName);
}

void GameEventSettings::SetXAppKey(std::string key) {
  // Checked before the move, so a refused key leaves the previous one in place.
  RequireHeaderText(key, "AndroidXAppKey");
  AndroidXAppKey = std::move(key);
}

GameEventSettings GameEventSettings::FromJson(const std::string& text) {
  if (text.size() > kLargestAsset)
    throw std::runtime_error("Event settings: the asset is larger than " +
                             std::to_string(kLargestAsset) + " bytes");
  // Size and depth are bounded on the raw text, before the parser builds a tree from it.
  if (platform::JsonNestsDeeperThan(text, kDeepestNesting))
    throw std::runtime_error("Event settings: the asset nests deeper than " +
                             std::to_string(kDeepestNesting) + " levels");
  // With exceptions off, bad JSON gives a discarded value, so the error thrown below quotes none
  // of the text.
  json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) throw std::runtime_error("Event settings: the asset is not valid JSON");
  if (!root.is_object()) throw std::runtime_error("Event settings: the asset is not a JSON object");

  GameEventSettings s;
  // Absent or null leaves AppsFlyerConfig untouched, whereas {} still assigns one with default
  // fields.
  if (auto it = root.find("AppsFlyerConfig"); it != root.end() && !it->is_null()) {
    if (!it->is_object())
      throw std::runtime_error("Event settings: \"AppsFlyerConfig\" must be an object");
    AppsFlyerVariables v;
    if (auto key = it->find("AppsFlyerDevKey"); key != it->end() && !key->is_null()) {
      if (!key->is_string())
        throw std::runtime_error("Event settings: \"AppsFlyerDevKey\" must be a string");
      v.AppsFlyerDevKey = key->get<std::string>();
    }
    ReadString(*it, "AppleAppId", v.AppleAppId);
    s.AppsFlyerConfig = std::move(v);
  }
  ReadString(root, "EndPointUrlForDevelopment", s.EndPointUrlForDevelopment);
  ReadString(root, "EndPointUrlForProduction", s.EndPointUrlForProduction);
  ReadString(root, "PrototypeKey", s.PrototypeKey);
  ReadString(root, "AndroidXAppKey", s.AndroidXAppKey);
  ReadString(root, "iOSXAppKey", s.iOSXAppKey);
  RequireHeaderText(s.AndroidXAppKey, "AndroidXAppKey");
  RequireHeaderText(s.iOSXAppKey, "iOSXAppKey");
  ReadString(root, "CaFile", s.CaFile);
  if (auto it = root.find("TimeoutSeconds"); it != root.end() && !it->is_null()) {
    // 0 would mean no time-out, and a post never answered would hold every event for ever; a
    // tuning value this far off is not worth stopping the kit for.
    if (it->is_number() && it->get<double>() >= kShortestTimeout &&
        it->get<double>() <= kLongestTimeout)
      s.TimeoutSeconds = it->get<double>();
    else
      platform::Log::Warning("Event settings: \"TimeoutSeconds\" must be a number of seconds "
                             "from 1 to 300; " +
                             std::to_string(static_cast<int>(s.TimeoutSeconds)) + " is used");
  }
  return s;
}

GameEventSettings GameEventSettings::Load(const std::string& assetName) {
  auto text = platform::Resources::LoadText(assetName, kLargestAsset);
  if (!text) throw std::runtime_error("Event settings: no resource named " + assetName);
  GameEventSettings s = FromJson(*text);
  // An empty path must stay empty: joined to the root it would name a directory, and PostJob would
  // pass that on as the CA file.
  if (!s.CaFile.empty() && std::filesystem::path(s.CaFile).is_relative())
    s.CaFile = (platform::Resources::Root() / s.CaFile).string();
  return s;
}

} // namespace tulvex
