/*
 * Builds the table of kinds on the first lookup and answers every later one from it. Fruits create
 * the rows and splashes only fill them in, so the fruit pass has to run first. A malformed name or
 * a repeated fruit number throws while the table is being built, and a kind without a row throws
 * at lookup.
 */
#include "game/SpriteIndex.h"

#include <stdexcept>

#include "platform/render/SpriteLibrary.h"

namespace game {

int SpriteIndex::NumberOfName(const std::string& name) {
  auto first = name.find('_');
  if (first == std::string::npos)
    throw std::runtime_error("Sprite name '" + name + "' has no underscore before its number");
  auto next = name.find('_', first + 1);
  // Runs to the next underscore or to the end of the name: "fruit_3_big" and "fruit_3" both give
  // "3".
  std::string part =
      name.substr(first + 1, next == std::string::npos ? std::string::npos : next - first - 1);
  size_t digits = 0;
  if (!part.empty() && (part[0] == '-' || part[0] == '+')) digits = 1;
  // Needs at least one digit after the sign; at most nine keep the value below 1,000,000,000, so
  // std::stoi cannot overflow a 32-bit int.
  bool valid = part.size() > digits && part.size() - digits <= 9;
  for (size_t i = digits; valid && i < part.size(); ++i) valid = part[i] >= '0' && part[i] <= '9';
  if (!valid)
    throw std::runtime_error("Sprite name '" + name +
                             "' has no decimal number after its underscore");
  return std::stoi(part);
}

SpriteIndex::SpriteIndex(const SpriteList& fruits, const SpriteList& splashes) {
  for (auto& sprite : fruits) {
    int number = NumberOfName(sprite->name);
    if (!listSpritNumber.emplace(number, SpriteAndSplash{sprite, nullptr}).second)
      throw std::runtime_error("Fruit sprite number " + std::to_string(number) +
                               " is used twice ('" + sprite->name + "')");
  }
  for (auto& sprite : splashes) {
    auto row = listSpritNumber.find(NumberOfName(sprite->name));
    // A splash without a fruit is ignored, and a later splash of the same number replaces the
    // earlier one.
    if (row != listSpritNumber.end()) row->second.splash = sprite;
  }
}

SpriteIndex& SpriteIndex::instante() {
  // If the constructor throws, the static stays unbuilt and the next call tries again.
  static SpriteIndex _instance(platform::SpriteLibrary::LoadFolder("Fruits"),
                               platform::SpriteLibrary::LoadFolder("Splash"));
  return _instance;
}

const SpriteAndSplash& SpriteIndex::Row(int number) const {
  auto row = listSpritNumber.find(number);
  if (row == listSpritNumber.end())
    throw std::runtime_error("No fruit sprite for kind " + std::to_string(number));
  return row->second;
}

std::shared_ptr<platform::Sprite> SpriteIndex::GetSpriteOfNumber(int number) {
  return instante().Row(number).fruit;
}

std::shared_ptr<platform::Sprite> SpriteIndex::GetSplashOfNumber(int number) {
  // Null for a kind that has a fruit but no splash.
  return instante().Row(number).splash;
}

} // namespace game
