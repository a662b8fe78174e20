/*
 * Finds the folder that packaged files are read from, then loads or lists what lies under its
 * "Resources" subfolder. Both kinds of read ask Root() afresh, so a changed root affects the next
 * call but not paths already handed out. The override is shared under a mutex, while the default
 * is worked out once, on the first call that finds no override.
 */
#include "platform/storage/Resources.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>

#include "platform/storage/AtomicFile.h"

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

std::filesystem::path RunningProgram() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An empty path makes DefaultRootFor skip the installed folder.
  return ec ? std::filesystem::path() : exe;
}
} // namespace

std::filesystem::path Resources::DefaultRootFor(const std::filesystem::path& executable) {
  if (!executable.empty()) {
    // The first parent_path drops the program's name, the second its folder: "/opt/x/bin/app"
    // gives "/opt/x/share/fruitmerge".
    auto installed = executable.parent_path().parent_path() / "share" / "fruitmerge";
    std::error_code ec;
    if (std::filesystem::is_directory(installed / "Resources", ec)) return installed;
  }
  return FRUITMERGE_ASSETS_DIR;
}

void Resources::SetRoot(const std::filesystem::path& dir) {
  std::lock_guard lock(Mutex());
  Override() = dir;
}

std::filesystem::path Resources::Root() {
  {
    std::lock_guard lock(Mutex());
    // The copy is made while the lock is held, so a concurrent SetRoot cannot change it halfway.
    if (!Override().empty()) return Override();
  }
  // Where the program lies does not change while it runs.
  static const std::filesystem::path fallback = DefaultRootFor(RunningProgram());
  return fallback;
}

std::optional<std::string> Resources::LoadText(const std::string& name, size_t maxBytes) {
  std::filesystem::path file = Root() / "Resources" / (name + ".json");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  return AtomicFile::ReadText(file.string(), maxBytes);
}

std::vector<std::filesystem::path> Resources::ListFolder(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  std::filesystem::directory_iterator it(Root() / "Resources" / folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    // Kept apart from `ec`, so an entry whose type cannot be read is skipped without ending the
    // loop.
    std::error_code typeError;
    if (it->is_regular_file(typeError)) files.push_back(it->path());
  }
  // Directory iteration has no set order; sorting makes the result repeatable.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return a.filename().string() < b.filename().string();
  });
  return files;
}

namespace {
std::atomic<bool> soundsArriveLater{false};
} // namespace

void Resources::SetSoundsArriveLater(bool later) { soundsArriveLater = later; }

bool Resources::SoundsArriveLater() { return soundsArriveLater; }

} // namespace platform
