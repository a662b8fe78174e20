#pragma once

#include <string>

namespace tulvex {

// The installation's stable random id, kept in "/game_event_iid.dat" in the persistent data
// folder as an MS-NRBF graph whose root is the id text. Made once, read back on every start.
class InstallationIdProvider {
public:
  InstallationIdProvider();
  const std::string& GetInstallationId() const { return _installationId; }

  // Follows the data folder, which tests and --data-dir may set before first use.
  static std::string InstallationIdFilePath();

private:
  // Reads the file, or makes a version 4 UUID and stores it. A file whose content cannot be
  // decoded is moved aside with a warning in the log and a new id is made; a file that cannot be
  // read (an I/O error, permissions) is left in place, and the run uses a new id it does not
  // store.
  static std::string GetOrGenerateInstallationId();

  std::string _installationId;
};

} // namespace tulvex
