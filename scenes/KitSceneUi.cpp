/*
 * Builds the common parts of the kit's scenes on top of the UiBuilder helpers. A scene first calls
 * KitCanvas for its camera and root, then places cards, buttons, inputs and captions under that
 * root or under a card. The helpers return the new object or component, so the caller can wire
 * listeners and references to it.
 */
#include "platform/engine/Application.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "scenes/KitScenes.h"

namespace scenes::kit_ui {

using namespace platform;

GameObject& KitCanvas() {
  // The kit's demos run at the game's pace, also when opened on their own; the console's
  // frame-rate label reads against it.
  Application::setTargetFrameRate(60);

  GameObject& cameraObject = GameObject::Create("Main Camera");
  auto& camera = cameraObject.AddComponent<Camera>();
  // Tagged so that lookups through Camera::main find this camera.
  camera.setTaggedMain(true);
  camera.backgroundColor = kBackground;

  GameObject& canvasObject = GameObject::Create("Canvas");
  auto& canvas = canvasObject.AddComponent<Canvas>();
  canvas.referenceResolution = {1080, 1920};
  // Halfway between matching the width and matching the height, so both count equally when the
  // screen's shape differs from the reference.
  canvas.matchWidthOrHeight = 0.5f;
  RectTransform::Get(canvasObject);
  return canvasObject;
}

GameObject& Card(GameObject* parent, const std::string& name, Anchor anchor, Vector2 size,
                 Vector2 position) {
  Image& card = UiImage(parent, name, anchor, size, position, nullptr, kCard);
  // A card is only a backdrop and must not take pointer hits. The buttons and inputs placed on it
  // have images of their own.
  card.raycastTarget = false;
  return card.gameObject();
}

Button& CaptionButton(GameObject* parent, const std::string& name, Anchor anchor, Vector2 size,
                      Vector2 position, const std::string& caption, int fontSize, Text** label) {
  Image& image = UiImage(parent, name, anchor, size, position, UiSprite("button"));
  Button& button = image.gameObject().AddComponent<Button>();
  // The sprite's lower edge is its shadow: the caption sits a little above the middle.
  Text& text = UiLabel(&image.gameObject(), name + "Label", kStretch, {-24, 0}, {0, 6}, caption,
                       fontSize, kInk);
  // Callers that never change the caption leave the pointer null.
  if (label) *label = &text;
  return button;
}

InputField& TextInput(GameObject* parent, const std::string& name, Anchor anchor, Vector2 size,
                      Vector2 position, const std::string& placeholder) {
  Image& frame = UiImage(parent, name, anchor, size, position, nullptr, kField);
  InputField& field = frame.gameObject().AddComponent<InputField>();
  Text& text =
      UiLabel(&frame.gameObject(), name + "Text", kStretch, {-32, 0}, {0, 0}, "", 40, kInk, false);
  // The typed text and the placeholder share the same rectangle, size and alignment, so the first
  // typed letter appears where the hint began. The width of -32 leaves 16 units free on each side.
  text.alignment = TextAnchor::MiddleLeft;
  Text& hint = UiLabel(&frame.gameObject(), name + "Placeholder", kStretch, {-32, 0}, {0, 0},
                       placeholder, 40, kHint, false);
  hint.alignment = TextAnchor::MiddleLeft;
  field.textComponent = RefTo(&text);
  // Taken as the Graphic base type, which RefTo would not deduce from a Text.
  field.placeholder = RefTo<Graphic>(&hint);
  return field;
}

Text& Caption(GameObject* parent, const std::string& name, Anchor anchor, Vector2 size,
              Vector2 position, const std::string& text) {
  Text& label = UiLabel(parent, name, anchor, size, position, text, 34, kMuted, false);
  // Aligned to the lower edge, so the caption stays close to the input under it.
  label.alignment = TextAnchor::LowerLeft;
  return label;
}

} // namespace scenes::kit_ui
