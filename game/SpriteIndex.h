#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/SpriteAndSplash.h"

namespace game {

// Maps a fruit kind to its fruit and splash sprites, built once from the "Fruits" and "Splash"
// resource folders. The kind is the number after the first underscore of the sprite's name.
class SpriteIndex {
public:
  using SpriteList = std::vector<std::shared_ptr<platform::Sprite>>;

  SpriteIndex(const SpriteList& fruits, const SpriteList& splashes);

  static SpriteIndex& instante();
  static std::shared_ptr<platform::Sprite> GetSpriteOfNumber(int number);
  static std::shared_ptr<platform::Sprite> GetSplashOfNumber(int number);
  // The kind number in a sprite name; fails when the name breaks the rule.
  static int NumberOfName(const std::string& name);

  std::map<int, SpriteAndSplash> listSpritNumber;

  const SpriteAndSplash& Row(int number) const;
};

} // namespace game
