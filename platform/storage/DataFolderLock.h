#pragma once

#include <optional>
#include <string>

namespace platform {

// An advisory lock on a data folder for the life of the object, so that two instances of the
// app never write the same files in turn. It is a lock on the folder itself (flock), so nothing
// is added to the folder, and the system drops it when the process ends, however it ends.
class DataFolderLock {
public:
  // The lock, or none when another process holds it. Throws std::runtime_error when the
  // folder cannot be opened.
  static std::optional<DataFolderLock> TryTake(const std::string& folder);

  DataFolderLock(DataFolderLock&& other) noexcept;
  DataFolderLock& operator=(DataFolderLock&& other) noexcept;
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;
  ~DataFolderLock();

private:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

} // namespace platform
