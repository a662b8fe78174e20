#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Whole-file reads and writes. A write goes to a temporary file in the same folder and is renamed
// over the old file, so a process that dies at any moment leaves either the old or the new file,
// never half of one. Errors are std::runtime_error naming the file and the system's reason.
class AtomicFile {
public:
  // The system refused to read a file that is there (permissions, an I/O error): no sign of
  // damage, so the file is to be left as it is. Read throws it; its other errors are about what
  // is in the file's place.
  class ReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
  };

  // What a write does to survive a power cut as well. Flushing costs more than everything else
  // a write does (about 1 ms for half a megabyte on a typical disk, more on flash), so each
  // caller chooses.
  enum class Durability {
    // Rename only. After a power cut the file may be the old one, the new one or, on some file
    // systems, empty.
    None,
    // The new file is flushed to disk before the rename: after a power cut the file is the old
    // one or the new one, whole. The rename itself may be lost, which leaves the old file.
    File,
    // The folder is flushed after the rename too, so the new file is the one found after a
    // power cut.
    FileAndFolder,
  };

  static void Write(const std::string& path, std::span<const uint8_t> bytes,
                    Durability durability = Durability::File);
  static void Write(const std::string& path, std::string_view text,
                    Durability durability = Durability::File);
  // Reads a regular file whole; anything else in its place (a folder, a FIFO, a device) and a
  // file above maxBytes are refused with an error, without blocking and before reading it.
  static std::vector<uint8_t> Read(const std::string& path, size_t maxBytes = SIZE_MAX);
  static std::string ReadText(const std::string& path, size_t maxBytes = SIZE_MAX);
  static bool Exists(const std::string& path);
  // Renames a damaged file to a new name beside it ("<path>.damaged-<UTC time>", with a number
  // added if that is taken) and returns the new name.
  static std::string MoveAside(const std::string& path);
  // MoveAside for a log line: says where the file went, or why it could not be moved; never
  // throws.
  static std::string MoveAsideForLog(const std::string& path);
  // Removes the temporary files that writes of processes no longer running left in the folder
  // (a process killed in the middle of a write); those of running processes stay. Returns how
  // many were removed; never throws.
  static int RemoveAbandonedTemporaries(const std::string& folder);

  // Called with the path after every write that completed. The browser build copies the data
  // folder to the page's lasting storage from it. Set it before the first write.
  using WrittenHook = void (*)(const std::string& path);
  static void SetWrittenHook(WrittenHook hook);
  // Tells the hook of a write made without this class (an append to a journal).
  static void NotifyWritten(const std::string& path);
};

} // namespace platform
