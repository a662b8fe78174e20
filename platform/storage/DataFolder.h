#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The app's persistent data folder: $XDG_DATA_HOME/fruitmerge, else ~/.local/share/fruitmerge,
// unless the app (--data-dir) or a test has set another one.
class DataFolder {
public:
  // An empty path goes back to the default.
  static void SetPath(const std::filesystem::path& dir);
  // The folder, without a trailing separator, so that "/name" can be appended; created on
  // demand. Throws std::runtime_error when it cannot be created.
  static std::string persistentDataPath();
  static std::filesystem::path DefaultPath();
  // The platform's data folder of the app named `name` ($XDG_DATA_HOME/name, else
  // ~/.local/share/name); this game's is DefaultPathFor("fruitmerge").
  static std::filesystem::path DefaultPathFor(const std::string& name);
};

} // namespace platform
