#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A store of 32-bit integers by key that survives restarts, kept as "prefs.json" in the
// persistent data folder. The file is read on first use (and again after the data folder
// changes) and rewritten whole, atomically, on every change. A damaged file is moved aside
// with one warning in the log, and the store starts empty.
class Preferences {
public:
  static int32_t GetInt(const std::string& key, int32_t defaultValue = 0);
  static void SetInt(const std::string& key, int32_t value);
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  // Forgets what is in memory so that the next use reads the file, as a restart would.
  static void Reload();
  static std::string FilePath();
};

} // namespace platform
