#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/engine/Log.h"

namespace platform {

// The log kept on disk: every line of the developer log with the local time and its type in
// front ("2026-12-25 10:17:41.123 +0000 warning: ..."), appended to one file. When the file passes
// its size it becomes the one older generation ("<name>.1", which it replaces) and a new file
// begins, so the two together stay under twice the size.
class LogFile {
public:
  static constexpr std::uintmax_t kDefaultMaxBytes = 1 << 20;

  // Opens (or creates) the file for appending and registers it as a log sink. Throws
  // std::runtime_error when the file cannot be opened, at once: a FIFO in its place is written
  // only while someone reads it, and never waited for.
  explicit LogFile(std::filesystem::path path, std::uintmax_t maxBytes = kDefaultMaxBytes);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  static std::filesystem::path OlderGeneration(const std::filesystem::path& path);

  void Append(LogType type, const std::string& message);

private:
  void Rotate();

  std::filesystem::path path_;
  std::uintmax_t maxBytes_;
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::uintmax_t size_ = 0;
  bool regular_ = false; // a plain file, kept to its size by rotation
  int sink_ = 0;
};

} // namespace platform
