/*
 * Gives a test a scratch folder tied to the life of one object: the constructor creates it, File()
 * only builds a path inside it, and the destructor deletes the tree.
 */
#pragma once

#include <filesystem>
#include <random>
#include <string>

namespace faultdriver::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
  TempFolder() {
    std::random_device device;
    path_ = std::filesystem::temp_directory_path() /
            ("fruitmerge-faultdriver-test-" + std::to_string(device()) + std::to_string(device()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // With an error_code a failed removal is reported here; the other overload would throw, and an
    // exception leaving a destructor ends the process.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

} // namespace faultdriver::testing
