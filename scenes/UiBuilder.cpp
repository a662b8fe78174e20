/*
 * Creates UI objects from a parent, anchor, size and position. UiImage and UiLabel both go through
 * UiElement for the placement, then add their component and set its look; callers adjust the
 * returned component when they need something else.
 */
#include "scenes/UiBuilder.h"

#include "platform/render/SpriteLibrary.h"

namespace scenes {

using namespace platform;

GameObject& UiElement(GameObject* parent, const std::string& name, Anchor anchor, Vector2 size,
                      Vector2 position) {
  GameObject& o = GameObject::Create(name);
  // With a null parent the object stays at the top level.
  if (parent) o.transform().SetParent(parent);
  RectTransform& r = RectTransform::Get(o);
  r.anchorMin = anchor.min;
  r.anchorMax = anchor.max;
  r.sizeDelta = size;
  r.anchoredPosition = position;
  return o;
}

Image& UiImage(GameObject* parent, const std::string& name, Anchor anchor, Vector2 size,
               Vector2 position, std::shared_ptr<Sprite> sprite, Color color) {
  GameObject& o = UiElement(parent, name, anchor, size, position);
  Image& image = o.AddComponent<Image>();
  image.sprite = std::move(sprite);
  image.color = color;
  return image;
}

Text& UiLabel(GameObject* parent, const std::string& name, Anchor anchor, Vector2 size,
              Vector2 position, const std::string& text, int fontSize, Color color, bool bold) {
  GameObject& o = UiElement(parent, name, anchor, size, position);
  Text& label = o.AddComponent<Text>();
  label.setText(text);
  label.fontSize = fontSize;
  label.color = color;
  label.bold = bold;
  label.alignment = TextAnchor::MiddleCenter;
  // Labels let pointer hits pass, so a caption lying over a button does not take its clicks.
  label.raycastTarget = false;
  return label;
}

std::shared_ptr<Sprite> UiSprite(const std::string& name) {
  // The name is relative to the UI folder: "button" loads "UI/button".
  return SpriteLibrary::Load("UI/" + name);
}

} // namespace scenes
