#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Packaged resources and settings assets, under "<assets>/Resources". Unless the app (--assets)
// or a test sets another, the assets folder is the installed one beside the program
// ("<prefix>/share/fruitmerge" for "<prefix>/bin/fruitmerge"), else the source tree's, for a
// program run from its build tree.
class Resources {
public:
  // An empty path goes back to the default folder.
  static void SetRoot(const std::filesystem::path& dir);
  static std::filesystem::path Root();
  // The default for a program at `executable`.
  static std::filesystem::path DefaultRootFor(const std::filesystem::path& executable);
  // "<root>/Resources/<name>.json", or none when there is no such file; throws
  // std::runtime_error when it is larger than maxBytes.
  static std::optional<std::string> LoadText(const std::string& name, size_t maxBytes = SIZE_MAX);
  // The files (not folders) of "<root>/Resources/<folder>", sorted by file name; empty when the
  // folder does not exist.
  static std::vector<std::filesystem::path> ListFolder(const std::string& folder);
  // Whether the sound files may come after the scene is built (a page loads them after its first
  // frame, so that they do not hold it up): a scene leaves a missing one silent until it arrives.
  // Off unless the app sets it.
  static void SetSoundsArriveLater(bool later);
  static bool SoundsArriveLater();
};

} // namespace platform
