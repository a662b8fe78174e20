/*
 * Turns a JSON asset into a settings object and throws std::runtime_error at the first field of
 * the wrong kind. Load fetches the text, hands it to FromJson and then resolves CaFile, so a
 * caller of FromJson gets that path exactly as written. Keys that the code does not look up are
 * ignored.
 */
#include "Tulvex/GameEvent/GameEventSettings.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/storage/Resources.h"

namespace tulvex {
namespace {

using nlohmann::json;

// The messages name the field, never its value: some fields are secrets.
void ReadString(const json& object, const char* key, std::string& out) {
  // An absent or null key leaves `out` as it was, so the default survives; an empty string in the
  // JSON overwrites it.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return;
  if (!it->is_string())
    throw std::runtime_error(std::string("Event settings: \"") + key + "\" must be a string");
  out = it->get<std::string>();
}

} // namespace

GameEventSettings GameEventSettings::FromJson(const std::string& text) {
  // With exceptions turned off, bad text yields a discarded value, which the next line turns into
  // an error that does not quote the input.
  json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) throw std::runtime_error("Event settings: the asset is not valid JSON");
  if (!root.is_object()) throw std::runtime_error("Event settings: the asset is not a JSON object");

  GameEventSettings s;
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
    // Reached for an empty object too; only a missing or null section leaves the default.
    s.AppsFlyerConfig = std::move(v);
  }
  ReadString(root, "EndPointUrlForDevelopment", s.EndPointUrlForDevelopment);
  ReadString(root, "EndPointUrlForProduction", s.EndPointUrlForProduction);
  ReadString(root, "PrototypeKey", s.PrototypeKey);
  ReadString(root, "AndroidXAppKey", s.AndroidXAppKey);
  ReadString(root, "iOSXAppKey", s.iOSXAppKey);
  ReadString(root, "CaFile", s.CaFile);
  // Both ends are accepted: 0 and 86400 pass, while -1, 86401 and the string "30" throw.
  if (auto it = root.find("TimeoutSeconds"); it != root.end() && !it->is_null()) {
    // At most a day: a web request turns it into milliseconds in a long, where a number like
    // 1e300 does not fit.
    if (!it->is_number() || !(it->get<double>() >= 0 && it->get<double>() <= 86400))
      throw std::runtime_error("Event settings: \"TimeoutSeconds\" must be a number of seconds");
    s.TimeoutSeconds = it->get<double>();
  }
  return s;
}

GameEventSettings GameEventSettings::Load(const std::string& assetName) {
  auto text = platform::Resources::LoadText(assetName);
  if (!text) throw std::runtime_error("Event settings: no resource named " + assetName);
  GameEventSettings s = FromJson(*text);
  // An empty path is also relative, and joining it would yield the resource root itself, so it is
  // left empty.
  if (!s.CaFile.empty() && std::filesystem::path(s.CaFile).is_relative())
    s.CaFile = (platform::Resources::Root() / s.CaFile).string();
  return s;
}

} // namespace tulvex
