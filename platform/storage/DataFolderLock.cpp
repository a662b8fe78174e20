/*
 * Takes an exclusive flock on the folder's own descriptor and ties its release to the object that
 * owns the descriptor. A move hands the descriptor over and leaves -1 behind, so one object closes
 * it.
 */
#include "platform/storage/DataFolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace platform {

std::optional<DataFolderLock> DataFolderLock::TryTake(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error("cannot open the data folder " + folder + ": " + std::strerror(errno));
  int result;
  // A signal can interrupt the call before it decides anything, so EINTR tries again.
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return DataFolderLock(fd);
  // Kept before close, which may overwrite errno.
  const int error = errno;
  ::close(fd);
  if (error == EWOULDBLOCK) return std::nullopt;
  throw std::runtime_error("cannot lock the data folder " + folder + ": " + std::strerror(error));
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
  // Without this test a self-move would close the descriptor and keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_); // closing the last descriptor releases the lock
}

} // namespace platform
