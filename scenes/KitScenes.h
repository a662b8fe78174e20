#pragma once

#include <string>

#include "platform/engine/GameObject.h"
#include "platform/render/Color.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "scenes/UiBuilder.h"

namespace scenes {

// The analytics kit's demo scenes.
inline constexpr const char* kKitStartupScene = "Tulvex/Core/Demo/StartApplicationScene";
inline constexpr const char* kKitMainDemoScene = "Tulvex/Core/Demo/MainDemoScene";
inline constexpr const char* kKitGameEventDemoScene = "Tulvex/GameEvent/Demo/GameEventDemoScene";

void BuildKitStartupScene();
void BuildKitMainDemoScene();
void BuildKitGameEventDemoScene();

// The look that the kit's scenes share (KitSceneUi.cpp).
namespace kit_ui {

inline constexpr platform::Color kBackground{0.13f, 0.17f, 0.24f, 1};
inline constexpr platform::Color kCard{0.19f, 0.24f, 0.33f, 1};
inline constexpr platform::Color kInk{0.30f, 0.18f, 0.08f, 1};
inline constexpr platform::Color kLight{0.96f, 0.94f, 0.90f, 1};
inline constexpr platform::Color kMuted{0.66f, 0.71f, 0.78f, 1};
inline constexpr platform::Color kField{1, 1, 1, 1};
inline constexpr platform::Color kHint{0.62f, 0.62f, 0.62f, 1};

// The camera and a portrait canvas of 1080 x 1920 units, as the game uses; returns the canvas.
platform::GameObject& KitCanvas();
// A flat rectangle that groups the elements placed on it.
platform::GameObject& Card(platform::GameObject* parent, const std::string& name, Anchor anchor,
                           platform::Vector2 size, platform::Vector2 position);
// A button with a caption; `label`, when given, receives the caption's label.
platform::Button& CaptionButton(platform::GameObject* parent, const std::string& name,
                                Anchor anchor, platform::Vector2 size, platform::Vector2 position,
                                const std::string& caption, int fontSize = 44,
                                platform::Text** label = nullptr);
// A one-line text input with its text and a placeholder shown while it is empty.
platform::InputField& TextInput(platform::GameObject* parent, const std::string& name,
                                Anchor anchor, platform::Vector2 size, platform::Vector2 position,
                                const std::string& placeholder);
// A small caption over an input.
platform::Text& Caption(platform::GameObject* parent, const std::string& name, Anchor anchor,
                        platform::Vector2 size, platform::Vector2 position,
                        const std::string& text);

} // namespace kit_ui
} // namespace scenes
