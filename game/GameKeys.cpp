/*
 * Passes the pressed keys on in order, pause keys to the UI and aim or drop keys to the dropper.
 */
#include "game/GameKeys.h"

#include <SDL_keycode.h>

#include "game/GFruitCreator.h"
#include "game/GameManager.h"
#include "game/GameUI.h"
#include "platform/ui/UIModule.h"

namespace game {

void GameKeys::Update() {
  // The play test is repeated for each key, so a pause key also blocks the aim and drop keys after
  // it.
  for (int key : platform::UIModule::KeysPressed()) {
    switch (key) {
    case SDLK_ESCAPE:
    case SDLK_p:
      gameUi->TogglePause();
      break;
    default:
      break;
    }
    // Aiming and dropping belong to a running round that is not paused.
    if (!GameManager::Playing() || GameManager::instant->pausedByPlayer()) continue;
    switch (key) {
    case SDLK_LEFT:
    case SDLK_a:
      dropper->AimBy(-aimStep);
      break;
    case SDLK_RIGHT:
    case SDLK_d:
      dropper->AimBy(aimStep);
      break;
    case SDLK_SPACE:
    case SDLK_DOWN:
      dropper->DropWaiting();
      break;
    default:
      break;
    }
  }
}

} // namespace game
