// What the page may ask the running game, as JSON: whether a round is on, the score and the best
// score, the fruits in the bowl, the largest kind among them and the fruit waiting to be dropped,
// where the start and restart buttons are (drawing pixels, y up), which sounds are there, and
// whether the kit has delivered every event it accepted (and how many wait). Tests tap the buttons
// where the player sees them, and drop when the player could.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "game/AudioManager.h"
#include "game/GFruit.h"
#include "game/GFruitCreator.h"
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

// The HUD's parts a player sees during a round, as screen rectangles (drawing pixels, y up), for
// the page's check that none covers another on the phone's screen.
nlohmann::json HudRects(platform::Engine& engine) {
  nlohmann::json rects = nlohmann::json::object();
  for (const char* name : {"HammerButton", "ScorePlaque", "NextFruitBox", "PauseButton",
                           "LadderButton"}) {
    platform::GameObject* part = engine.Find(name);
    if (!part || !part->activeInHierarchy()) continue;
    const auto r = platform::RectTransform::Get(*part).GetScreenRect();
    rects[name] = {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
  }
  return rects;
}

} // namespace

namespace {

nlohmann::json Probe() {
  nlohmann::json state;
  platform::Engine* engine = platform::Engine::TryCurrent();
  state["screen"] = {{"width", platform::Screen::width()}, {"height", platform::Screen::height()}};
  if (engine && game::GameManager::instant) {
    state["playing"] = game::GameManager::GameStart();
    state["score"] = game::GameManager::Score();
    state["best"] = game::GameManager::instant->bestScore();
    int fruits = 0, largest = -1;
    game::GFruitCreator* creator = game::GFruitCreator::instant();
    const game::GFruit* waiting = creator ? creator->nextGFruit.get() : nullptr;
    for (game::GFruit* f : engine->FindObjectsOfType<game::GFruit>()) {
      largest = std::max(largest, f->index());
      if (f == waiting) state["waiting"] = {{"kind", f->index()}};
      else ++fruits;
    }
    state["fruits"] = fruits;
    state["largestKind"] = largest;
    state["startButton"] = ButtonCentre(*engine, "StartButton");
    state["restartButton"] = ButtonCentre(*engine, "RestartButton");
    state["hud"] = HudRects(*engine);
    // Each sound by name: whether its clip is there, and whether it is playing now.
    if (game::AudioManager* audio = game::AudioManager::instance) {
      nlohmann::json sounds = nlohmann::json::object();
      for (const game::Sound& s : audio->sounds)
        sounds[s.name] = {{"loaded", s.clip != nullptr},
                          {"playing", s.source && s.source->isPlaying()}};
      state["sounds"] = sounds;
    }
  }
  try {
    const tulvex::GameEventSender& sender = tulvex::GameEventSender::Instance();
    state["eventsDelivered"] = sender.NothingWaiting();
    state["eventsWaiting"] = sender.EventsWaiting();
  } catch (const std::invalid_argument&) {
    state["eventsDelivered"] = nullptr; // no sender in this scene
    state["eventsWaiting"] = nullptr;
  }
  return state;
}

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE const char* fruitmerge_probe() {
  static std::string text;
  try {
    text = Probe().dump();
  } catch (const std::exception& e) {
    text = nlohmann::json{{"error", e.what()}}.dump();
  }
  return text.c_str();
}
