#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Packaged resources and settings assets, under "<assets>/Resources". The assets folder is the
// one the build was configured with unless the app (--assets) or a test sets another.
class Resources {
public:
  // An empty path goes back to the built-in folder.
  static void SetRoot(const std::filesystem::path& dir);
  static std::filesystem::path Root();
  // "<root>/Resources/<name>.json", or none when there is no such file; throws
  // std::runtime_error when it is larger than maxBytes.
  static std::optional<std::string> LoadText(const std::string& name, size_t maxBytes = SIZE_MAX);
  // The files (not folders) of "<root>/Resources/<folder>", sorted by file name; empty when the
  // folder does not exist.
  static std::vector<std::filesystem::path> ListFolder(const std::string& folder);
};

} // namespace platform
