#include "Tulvex/GameEvent/Storage/InstallationIdProvider.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/nrbf/Documents.h"

namespace tulvex {

InstallationIdProvider::InstallationIdProvider() : _installationId(GetOrGenerateInstallationId()) {}

std::string InstallationIdProvider::InstallationIdFilePath() {
  return platform::DataFolder::persistentDataPath() + "/game_event_iid.dat";
}

std::string InstallationIdProvider::GetOrGenerateInstallationId() {
  const std::string path = InstallationIdFilePath();
  if (platform::AtomicFile::Exists(path)) {
    std::vector<uint8_t> bytes;
    std::error_code notFile;
    const bool regular = std::filesystem::is_regular_file(path, notFile) || notFile;
    try {
      // Anything but a regular file in its place is damage, below.
      bytes = regular ? platform::AtomicFile::Read(path) : std::vector<uint8_t>{};
    } catch (const std::exception& e) {
      // Not damage: the file may be readable at the next start, and must still be there then.
      // This run uses an id of its own, kept in memory only.
      platform::Log::Warning(std::string("[InstallationIdProvider] ") + e.what() +
                             "; the file is left in place and read again at the next start, "
                             "this run uses an id of its own");
      return platform::NewUuidV4();
    }
    try {
      if (!regular) platform::AtomicFile::Read(path); // throws the reason
      return platform::nrbf::Documents::ReadString(bytes);
    } catch (const std::exception& e) {
      const std::string where = platform::AtomicFile::MoveAsideForLog(path);
      platform::Log::Warning("[InstallationIdProvider] Unreadable installation id file " + path +
                             " (" + e.what() + ") " + where + "; making a new id");
    }
  }
  std::string id = platform::NewUuidV4();
  // Written once per installation: it must survive a power cut right after.
  try {
    platform::AtomicFile::Write(path, platform::nrbf::Documents::WriteString(id),
                                platform::AtomicFile::Durability::FileAndFolder);
  } catch (const std::exception& e) {
    // Events are still worth reporting under an id of this run alone.
    platform::Log::Warning(std::string("[InstallationIdProvider] cannot store the installation "
                                       "id (") +
                           e.what() + "); it lasts for this run only");
  }
  return id;
}

} // namespace tulvex
