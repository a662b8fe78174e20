// What the page may ask the running game, as JSON: whether a round is on, the score and the best
// score, the fruits in the bowl and the largest kind among them, and where the start and restart
// buttons are on the screen (drawing pixels, y up). Tests tap the buttons where the player sees them.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "game/GFruit.h"
#include "game/GameManager.h"
#include "platform/engine/Engine.h"
#include "platform/render/Screen.h"
#include "platform/ui/RectTransform.h"

namespace {

nlohmann::json ButtonCentre(platform::Engine& engine, const char* name) {
  platform::GameObject* button = engine.Find(name);
  if (!button || !button->activeInHierarchy()) return nullptr;
  const auto centre = platform::RectTransform::Get(*button).GetScreenRect().center();
  return {{"x", centre.x}, {"y", centre.y}};
}

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* fruitmerge_probe() {
  static std::string text;
  nlohmann::json state;
  platform::Engine* engine = platform::Engine::TryCurrent();
  state["screen"] = {{"width", platform::Screen::width()}, {"height", platform::Screen::height()}};
  if (engine && game::GameManager::instant) {
    state["playing"] = game::GameManager::GameStart();
    state["score"] = game::GameManager::Score();
    state["best"] = game::GameManager::instant->bestScore();
    int fruits = 0, largest = -1;
    for (game::GFruit* f : engine->FindObjectsOfType<game::GFruit>()) {
      ++fruits;
      largest = std::max(largest, f->index());
    }
    state["fruits"] = fruits;
    state["largestKind"] = largest;
    state["startButton"] = ButtonCentre(*engine, "StartButton");
    state["restartButton"] = ButtonCentre(*engine, "RestartButton");
  }
  text = state.dump();
  return text.c_str();
}
