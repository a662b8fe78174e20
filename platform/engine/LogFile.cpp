#include "platform/engine/LogFile.h"

#include <sys/time.h>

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
  file_ = std::fopen(path_.c_str(), "a");
  if (!file_)
    throw std::runtime_error("cannot open the log file " + path_.string() + ": " +
                             std::strerror(errno));
  std::error_code ec;
  size_ = std::filesystem::file_size(path_, ec);
  if (ec) size_ = 0;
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
  if (size_ > 0 && size_ + line.size() > maxBytes_) Rotate();
  if (!file_) return;
  std::fwrite(line.data(), 1, line.size(), file_);
  // Flushed line by line: the end of the file is what a crash report needs.
  std::fflush(file_);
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
