#pragma once

#include <string>

namespace platform {

// The data folder of a page: a folder of the in-memory file system backed by the page's IndexedDB
// (the page's start-up script mounts it and loads it before main runs). Each completed file write
// and each pause copy it back; copies never overlap, and one asked for during another follows it.
class BrowserStorage {
public:
  static constexpr const char* kDataFolder = "/data";

  // Makes kDataFolder the data folder and copies it back after every completed write.
  static void Install();
  // Copies the data folder to IndexedDB now (or right after the copy under way).
  static void Persist();
};

} // namespace platform
