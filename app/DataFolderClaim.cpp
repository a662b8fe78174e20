#include "app/DataFolderClaim.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "platform/engine/Log.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"

namespace fruitmerge {
namespace {

// What a second instance takes along: what the player sees (the best score) and the ids that
// say who plays. The event files stay with the instance that delivers them.
const char* const kCopiedFiles[] = {"prefs.json", "game_event_iid.dat", "advertising_id",
                                    "proto_info_storage.data"};
constexpr size_t kLargestCopy = 1 << 20;

std::filesystem::path MakePrivateFolder() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "fruitmerge-unsaved-XXXXXX").string();
  if (!::mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make a temporary data folder in " + base.string());
  return pattern;
}

} // namespace

DataFolderClaim DataFolderClaim::Take() {
  const std::string folder = platform::DataFolder::persistentDataPath();
  DataFolderClaim claim;
  try {
    claim.lock_ = platform::DataFolderLock::TryTake(folder);
    if (claim.lock_) return claim;
  } catch (const std::exception& e) {
    // A file system without locks: the run goes on as runs did before there was a lock.
    platform::Log::Warning(std::string("The data folder cannot be locked (") + e.what() +
                           "); another instance of the game could write it as well");
    return claim;
  }
  claim.privateFolder_ = MakePrivateFolder();
  for (const char* name : kCopiedFiles) {
    const std::string from = folder + "/" + name;
    if (!platform::AtomicFile::Exists(from)) continue;
    try {
      platform::AtomicFile::Write((claim.privateFolder_ / name).string(),
                                  platform::AtomicFile::Read(from, kLargestCopy),
                                  platform::AtomicFile::Durability::None);
    } catch (const std::exception&) {
      // Read as damaged or missing in the copy: the run makes it anew, and saves nothing.
    }
  }
  platform::DataFolder::SetPath(claim.privateFolder_, false);
  platform::Log::Warning("The data folder " + folder +
                         " is in use by another instance of the game: playing without saving");
  return claim;
}

DataFolderClaim::DataFolderClaim(DataFolderClaim&& other) noexcept
    : lock_(std::move(other.lock_)), privateFolder_(std::exchange(other.privateFolder_, {})) {}

DataFolderClaim::~DataFolderClaim() {
  if (privateFolder_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(privateFolder_, ignored);
}

} // namespace fruitmerge
