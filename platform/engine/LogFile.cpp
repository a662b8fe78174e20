#include "platform/engine/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <system_error>

namespace platform {
namespace {
// "2026-12-25 10:17:41.123 +0000": the local time, to the millisecond, with its offset.
std::string Stamp() {
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
  char zone[8];
  std::strftime(zone, sizeof zone, "%z", &local);
  char out[64];
  std::snprintf(out, sizeof out, "%s.%03d %s", date, static_cast<int>(now.tv_usec / 1000), zone);
  return out;
}

const char* Label(LogType type) {
  switch (type) {
  case LogType::Error:
    return "error";
  case LogType::Warning:
    return "warning";
  default:
    return "info";
  }
}
} // namespace

LogFile::LogFile(std::filesystem::path path, std::uintmax_t maxBytes)
    : path_(std::move(path)), maxBytes_(maxBytes) {
  // Never waits at the open: a FIFO in the file's place without a reader is refused at once
  // (ENXIO) instead of holding up the start until someone reads it.
  const int fd =
      ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int error = errno;
    throw std::runtime_error("cannot open the log file " + path_.string() + ": " +
                             (error == ENXIO ? "a FIFO that nobody reads" : std::strerror(error)));
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    regular_ = true;
    size_ = static_cast<std::uintmax_t>(st.st_size);
  }
  file_ = fdopen(fd, "a");
  if (!file_) {
    const int error = errno;
    ::close(fd);
    throw std::runtime_error("cannot open the log file " + path_.string() + ": " +
                             std::strerror(error));
  }
  sink_ = Log::AddSink([this](LogType type, const std::string& message) { Append(type, message); });
}

LogFile::~LogFile() {
  Log::RemoveSink(sink_);
  std::lock_guard lock(mutex_);
  if (file_) std::fclose(file_);
}

std::filesystem::path LogFile::OlderGeneration(const std::filesystem::path& path) {
  return path.string() + ".1";
}

void LogFile::Append(LogType type, const std::string& message) {
  // A message of several lines gets the time on each of them.
  const std::string head = Stamp() + " " + Label(type) + ": ";
  std::string line;
  size_t start = 0;
  do {
    size_t end = message.find('\n', start);
    if (end == std::string::npos) end = message.size();
    line += head;
    line.append(message, start, end - start);
    line += '\n';
    start = end + 1;
  } while (start < message.size());
  std::lock_guard lock(mutex_);
  if (!file_) return;
  // Only a regular file is kept to its size; a pipe or a terminal is someone reading along.
  if (regular_ && size_ > 0 && size_ + line.size() > maxBytes_) Rotate();
  if (!file_) return;
  std::fwrite(line.data(), 1, line.size(), file_);
  // Flushed line by line: the end of the file is what a crash report needs.
  std::fflush(file_);
  // A reader that falls behind loses lines (the write would wait, EAGAIN); the game does not wait.
  std::clearerr(file_);
  size_ += line.size();
}

void LogFile::Rotate() {
  std::fclose(file_);
  std::error_code ec;
  std::filesystem::rename(path_, OlderGeneration(path_), ec);
  // When the rename fails the file starts again in place rather than growing without end.
  file_ = std::fopen(path_.c_str(), "w");
  size_ = 0;
}

} // namespace platform
