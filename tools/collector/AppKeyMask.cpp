#include "tools/collector/AppKeyMask.h"

#include <nlohmann/json.hpp>

namespace collector {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kShownCharacters = 4;
constexpr std::size_t kShortestShownKey = 12;

// Masks "app_key" strings at any depth; true when something changed.
bool MaskIn(Json& json) {
  bool changed = false;
  if (json.is_object()) {
    for (auto& [key, field] : json.items()) {
      if (key == "app_key" && field.is_string()) {
        const std::string masked = AppKeyMask::Tail(field.get<std::string>());
        if (masked != field.get<std::string>()) {
          field = masked;
          changed = true;
        }
      } else {
        changed = MaskIn(field) || changed;
      }
    }
  } else if (json.is_array()) {
    for (auto& item : json) {
      changed = MaskIn(item) || changed;
    }
  }
  return changed;
}

} // namespace

std::string AppKeyMask::Tail(std::string_view key) {
  if (key.empty()) {
    return {};
  }
  // An already masked key is kept as it is, so masking twice changes nothing.
  if (key.substr(0, 4) == "****" && key.size() <= 4 + kShownCharacters) {
    return std::string(key);
  }
  if (key.size() < kShortestShownKey) {
    return "****";
  }
  return "****" + std::string(key.substr(key.size() - kShownCharacters));
}

std::string AppKeyMask::MaskValue(const std::string& value) {
  // Only JSON holds keys; a search of the text for the name would miss "app\u005fkey".
  const auto first = value.find_first_not_of(" \t\r\n");
  if (first == std::string::npos || (value[first] != '{' && value[first] != '[')) {
    return value;
  }
  Json json = Json::parse(value, nullptr, false);
  if (json.is_discarded() || !MaskIn(json)) {
    return value;
  }
  return json.dump();
}

void AppKeyMask::MaskEvent(ReceivedEvent& event) {
  const std::string masked = MaskValue(event.value);
  bool changed = masked != event.value;
  if (!changed && event.raw.find("app_key") == std::string::npos) {
    return;
  }
  Json raw = Json::parse(event.raw, nullptr, false);
  if (raw.is_discarded() || !raw.is_object()) {
    return;
  }
  if (changed) {
    event.value = masked;
    raw["value"] = masked;
  }
  // An interceptor could have put the key beside the value too.
  if (const auto it = raw.find("app_key"); it != raw.end() && it->is_string()) {
    *it = Tail(it->get<std::string>());
    changed = true;
  }
  if (changed) {
    event.raw = raw.dump();
  }
}

} // namespace collector
