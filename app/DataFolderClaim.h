#pragma once

#include <filesystem>
#include <optional>

#include "platform/storage/DataFolderLock.h"

namespace fruitmerge {

// The data folder for one run of the game. The folder is locked for the run; when another
// instance holds it, this run says so and plays without saving: it works in a temporary folder
// with a copy of the small files (best score, ids, statistics), removed when the run ends, so
// the two never write the same files in turn.
class DataFolderClaim {
public:
  // Claims platform::DataFolder's folder, switching DataFolder to the temporary one when the
  // folder is taken. Throws std::runtime_error when the folder cannot be used at all.
  static DataFolderClaim Take();

  DataFolderClaim(DataFolderClaim&& other) noexcept;
  DataFolderClaim& operator=(DataFolderClaim&&) = delete;
  ~DataFolderClaim();

  bool saving() const { return privateFolder_.empty(); }

private:
  DataFolderClaim() = default;
  std::optional<platform::DataFolderLock> lock_;
  std::filesystem::path privateFolder_;
};

} // namespace fruitmerge
