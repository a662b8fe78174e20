/*
 * Finds PNG files under the assets root and hands out shared sprites from a process-wide cache.
 * Single loads and folder loads both end in LoadFile, so a file reached either way yields the same
 * Sprite object. Folder lists are cached on top of that, and ClearCache drops both maps while
 * sprites still held by callers live on.
 */
#include "platform/render/SpriteLibrary.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "platform/storage/Resources.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// Keyed by absolute paths, so a change of the assets root never serves the old folder's sprites.
struct Cache {
  std::map<std::string, std::vector<std::shared_ptr<Sprite>>> folders;
  std::map<std::string, std::shared_ptr<Sprite>> files; // by absolute file path
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

bool IsPng(const fs::path& p) {
  std::string ext = p.extension().string();
  // Going through unsigned char matters: std::tolower is undefined for negative char values.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".png";
}

std::shared_ptr<Sprite> LoadFile(const fs::path& file) {
  auto& files = TheCache().files;
  // Normalising is purely textual: "a/../b.png" and "b.png" share an entry, but symbolic links are
  // not resolved.
  std::string key = file.lexically_normal().string();
  if (auto it = files.find(key); it != files.end()) return it->second;
  // If this throws, nothing is stored and the next request tries again.
  auto sprite = Sprite::Load(key);
  files[key] = sprite;
  return sprite;
}

fs::path ResourcesDir() { return Resources::Root() / "Resources"; }

} // namespace

std::vector<std::shared_ptr<Sprite>> SpriteLibrary::LoadFolder(const std::string& folder) {
  auto& folders = TheCache().folders;
  std::string key = (ResourcesDir() / folder).lexically_normal().string();
  // An empty list counts as a hit too, so files added later stay unseen until the cache is
  // cleared.
  if (auto it = folders.find(key); it != folders.end()) return it->second;
  std::vector<std::shared_ptr<Sprite>> sprites;
  for (const auto& p : Resources::ListFolder(folder))
    if (IsPng(p)) sprites.push_back(LoadFile(p));
  folders[key] = sprites;
  return sprites;
}

std::shared_ptr<Sprite> SpriteLibrary::Load(const std::string& path) {
  fs::path p(path);
  if (p.is_relative()) p = ResourcesDir() / p;
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) {
    if (IsPng(p)) return nullptr;
    // Appends rather than replaces an extension: "hero.v2" becomes "hero.v2.png".
    p += ".png";
    if (!fs::is_regular_file(p, ec)) return nullptr;
  }
  return LoadFile(p);
}

std::string SpriteLibrary::Root() { return Resources::Root().string(); }

void SpriteLibrary::SetRoot(const std::string& dir) {
  ClearCache();
  Resources::SetRoot(dir);
}

void SpriteLibrary::ClearCache() {
  TheCache().folders.clear();
  TheCache().files.clear();
}

} // namespace platform
