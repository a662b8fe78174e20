#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/render/Sprite.h"

namespace platform {

// Packaged sprites under "<assets>/Resources", loaded once and shared.
class SpriteLibrary {
public:
  // Every PNG of "<assets>/Resources/<folder>", sorted by file name, each named after its file
  // without extension. A missing folder gives none. The result is cached per folder.
  static std::vector<std::shared_ptr<Sprite>> LoadFolder(const std::string& folder);
  // One sprite by its path under Resources, with or without ".png"; an absolute path is taken as
  // it stands. Missing gives null; a file that is not a readable picture throws.
  static std::shared_ptr<Sprite> Load(const std::string& path);

  // The assets folder, shared with Resources (its default unless set; an empty path goes back
  // to it). Setting it also empties the cache.
  static std::string Root();
  static void SetRoot(const std::string& dir);
  static void ClearCache();
};

} // namespace platform
