/*
 * Works out the folder for saved files from the override or the environment, creates it if needed
 * and returns its path as text. Each call resolves it afresh, so a new override applies from the
 * next call on. One mutex guards both the override and the set of swept folders.
 */
#include "platform/storage/DataFolder.h"

#include "platform/storage/AtomicFile.h"

#include <cstdlib>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

namespace platform {
namespace {
std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}
std::filesystem::path& Override() {
  static std::filesystem::path path;
  return path;
}
} // namespace

void DataFolder::SetPath(const std::filesystem::path& dir) {
  std::lock_guard lock(Mutex());
  Override() = dir;
}

std::filesystem::path DataFolder::DefaultPath() { return DefaultPathFor("fruitmerge"); }

std::filesystem::path DataFolder::DefaultPathFor(const std::string& name) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored; with HOME=/home/u the result is then
  // /home/u/.local/share/name.
  if (xdg && *xdg == '/') return std::filesystem::path(xdg) / name;
  const char* home = std::getenv("HOME");
  std::filesystem::path base = home && *home ? std::filesystem::path(home) : "/tmp";
  return base / ".local" / "share" / name;
}

std::string DataFolder::persistentDataPath() {
  std::filesystem::path dir;
  {
    std::lock_guard lock(Mutex());
    dir = Override();
  }
  if (dir.empty()) dir = DefaultPath();
  // Normalising turns "/a/./b/" into "/a/b/", whose last slash the loop drops; a lone "/" stays.
  std::string text = dir.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  std::error_code ec;
  std::filesystem::create_directories(text, ec);
  std::error_code typeError;
  if (std::filesystem::exists(text, typeError) && !std::filesystem::is_directory(text, typeError))
    throw std::runtime_error("the data folder " + text + " is not a folder");
  if (ec || !std::filesystem::is_directory(text))
    throw std::runtime_error("cannot create the data folder " + text + ": " + ec.message());
  // Once per folder and process: a run killed in the middle of a write left its temporary file.
  static std::set<std::string> swept;
  bool first;
  {
    // insert reports true to one caller per path, so concurrent calls sweep once; the sweep itself
    // runs unlocked.
    std::lock_guard lock(Mutex());
    first = swept.insert(text).second;
  }
  if (first) AtomicFile::RemoveAbandonedTemporaries(text);
  return text;
}

} // namespace platform
