/*
 * Gives scene builders named anchors and functions that create a UI element under a parent in one
 * call. UiImage and UiLabel return the component, and its gameObject() can serve as the parent of
 * the next element, which is how a label gets inside a button.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/engine/GameObject.h"
#include "platform/render/Color.h"
#include "platform/render/Sprite.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace scenes {

// Small helpers that lay out UI elements the way a designer would place them in an editor.
struct Anchor {
  // Fractions of the parent's rectangle, with {0, 0} at the bottom left and {1, 1} at the top
  // right. Equal min and max pin the element to a point; where they differ, it stretches along
  // that axis, so kFullHeight stays at half the width and spans y from 0 to 1.
  platform::Vector2 min;
  platform::Vector2 max;
};
inline constexpr Anchor kCenter{{0.5f, 0.5f}, {0.5f, 0.5f}};
inline constexpr Anchor kStretch{{0, 0}, {1, 1}};
inline constexpr Anchor kTop{{0.5f, 1}, {0.5f, 1}};
inline constexpr Anchor kBottom{{0.5f, 0}, {0.5f, 0}};
inline constexpr Anchor kTopLeft{{0, 1}, {0, 1}};
inline constexpr Anchor kTopRight{{1, 1}, {1, 1}};
inline constexpr Anchor kBottomLeft{{0, 0}, {0, 0}};
inline constexpr Anchor kBottomRight{{1, 0}, {1, 0}};
inline constexpr Anchor kFullHeight{{0.5f, 0}, {0.5f, 1}};

platform::GameObject& UiElement(platform::GameObject* parent, const std::string& name,
                                Anchor anchor, platform::Vector2 size,
                                platform::Vector2 position = {0, 0});
platform::Image& UiImage(platform::GameObject* parent, const std::string& name, Anchor anchor,
                         platform::Vector2 size, platform::Vector2 position,
                         std::shared_ptr<platform::Sprite> sprite,
                         platform::Color color = platform::Color::white());
platform::Text& UiLabel(platform::GameObject* parent, const std::string& name, Anchor anchor,
                        platform::Vector2 size, platform::Vector2 position, const std::string& text,
                        int fontSize, platform::Color color = platform::Color::white(),
                        bool bold = true);
std::shared_ptr<platform::Sprite> UiSprite(const std::string& name);

} // namespace scenes
