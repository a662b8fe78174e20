#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Whole-file reads and writes. A write goes to a temporary file in the same folder, is flushed
// to disk and renamed over the old file, so a crash leaves either the old or the new file,
// never half of one. Errors are std::runtime_error naming the file and the system's reason.
class AtomicFile {
public:
  static void Write(const std::string& path, std::span<const uint8_t> bytes);
  static void Write(const std::string& path, std::string_view text);
  static std::vector<uint8_t> Read(const std::string& path);
  static std::string ReadText(const std::string& path);
  static bool Exists(const std::string& path);
  // Renames a damaged file to a new name beside it ("<path>.damaged-<UTC time>", with a number
  // added if that is taken) and returns the new name.
  static std::string MoveAside(const std::string& path);
  // MoveAside for a log line: says where the file went, or why it could not be moved; never
  // throws.
  static std::string MoveAsideForLog(const std::string& path);
};

} // namespace platform
