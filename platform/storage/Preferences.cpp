#include "platform/storage/Preferences.h"

#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/engine/FaultNotice.h"
#include "platform/engine/Log.h"
#include "platform/json/JsonDepth.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"

namespace platform {
namespace {

// A few integers: anything near this size is not a preferences file, and is refused before
// it is read, as text nested deeper than a few levels is refused before it is parsed.
constexpr size_t kLargestFile = 1 << 20;
constexpr size_t kDeepestNesting = 16;

struct State {
  std::mutex mutex;
  FaultNotice saveFault;
  bool loaded = false;
  std::string loadedFrom;
  std::map<std::string, int32_t> values;
  // The file is there but could not be read: it holds the best score, so it is left as it is
  // and the values of this run stay in memory.
  bool leaveFileAlone = false;
};

State& TheState() {
  static State state;
  return state;
}

// All or nothing: one unsuitable value throws, and none of the others are kept.
std::map<std::string, int32_t> Parse(const std::string& text) {
  if (JsonNestsDeeperThan(text, kDeepestNesting))
    throw std::runtime_error("the file nests deeper than " + std::to_string(kDeepestNesting) +
                             " levels");
  auto json = nlohmann::json::parse(text);
  if (!json.is_object()) throw std::runtime_error("the file holds no JSON object");
  std::map<std::string, int32_t> values;
  for (auto& [key, value] : json.items()) {
    // An unsigned value above the int64_t range would wrap: 18446744073709551615 reads as -1 and
    // passes the first two range tests, so unsigned numbers are compared in their own type too.
    if (!value.is_number_integer() || value.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
        value.get<int64_t>() > std::numeric_limits<int32_t>::max() ||
        (value.is_number_unsigned() &&
         value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())))
      throw std::runtime_error("the value of \"" + key + "\" is not a 32-bit integer");
    values.emplace(key, static_cast<int32_t>(value.get<int64_t>()));
  }
  return values;
}

// Called with the lock held.
State& Loaded() {
  State& s = TheState();
  std::string path = Preferences::FilePath();
  if (s.loaded && s.loadedFrom == path) return s;
  s.values.clear();
  s.loaded = true;
  s.loadedFrom = path;
  s.leaveFileAlone = false;
  if (!AtomicFile::Exists(path)) return s;
  try {
    s.values = Parse(AtomicFile::ReadText(path, kLargestFile));
  } catch (const AtomicFile::ReadError& e) {
    s.leaveFileAlone = true;
    Log::Warning(std::string("[Preferences] ") + e.what() +
                 "; the preferences file is left in place and not written in this run");
    s.values.clear();
  } catch (const std::exception& e) {
    const std::string where = AtomicFile::MoveAsideForLog(path);
    Log::Warning("[Preferences] Damaged preferences file " + path + " (" + e.what() + ") " + where +
                 "; using defaults");
    s.values.clear();
  }
  return s;
}

void Save(State& s) {
  if (s.leaveFileAlone) return;
  nlohmann::json json = nlohmann::json::object();
  for (auto& [key, value] : s.values) json[key] = value;
  try {
    AtomicFile::Write(s.loadedFrom,
                      json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
  } catch (const std::exception& e) {
    // The value stays in memory; losing it on disk is better than ending the caller's task.
    // Said once: a full disk would otherwise cost a line with every value set.
    s.saveFault.Failed(std::string("[Preferences] Cannot save preferences: ") + e.what());
    return;
  }
  s.saveFault.Passed("[Preferences] preferences are saved again");
}

} // namespace

std::string Preferences::FilePath() { return DataFolder::persistentDataPath() + "/prefs.json"; }

int32_t Preferences::GetInt(const std::string& key, int32_t defaultValue) {
  std::lock_guard lock(TheState().mutex);
  auto& values = Loaded().values;
  auto it = values.find(key);
  // A stored 0 comes back as 0; the default is for absent keys.
  return it == values.end() ? defaultValue : it->second;
}

void Preferences::SetInt(const std::string& key, int32_t value) {
  std::lock_guard lock(TheState().mutex);
  State& s = Loaded();
  s.values[key] = value;
  Save(s);
}

bool Preferences::HasKey(const std::string& key) {
  std::lock_guard lock(TheState().mutex);
  return Loaded().values.count(key) != 0;
}

void Preferences::DeleteKey(const std::string& key) {
  std::lock_guard lock(TheState().mutex);
  State& s = Loaded();
  // Deleting an unknown key leaves the file untouched.
  if (s.values.erase(key) != 0) Save(s);
}

// Values that a failed Save left only in memory are lost here.
void Preferences::Reload() {
  std::lock_guard lock(TheState().mutex);
  TheState().loaded = false;
  TheState().values.clear();
}

} // namespace platform
