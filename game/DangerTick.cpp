/*
 * Turns the longest stay in the danger zone into a count of whole periods and plays a tick when
 * that count rises.
 */
#include "game/DangerTick.h"

#include <algorithm>
#include <cmath>

#include "game/AudioManager.h"
#include "game/DeathZone.h"
#include "game/GFruit.h"
#include "game/GameManager.h"
#include "game/SoundCues.h"

namespace game {

void DangerTick::LateUpdate() {
  float longest = 0;
  if (GameManager::Playing())
    for (auto& [fruit, seconds] : zone->gFruitInZone)
      if (fruit) longest = std::max(longest, seconds);
  const int due = period > 0 ? static_cast<int>(std::floor(longest / period)) : 0;
  if (due > _ticked)
    AudioManager::playPitched(SoundCues::DANGER_TICK,
                              SoundCues::DangerTickPitch(longest, zone->maxDuration));
  // Follows the count down too, so the next stay ticks from its first period; a frame that crosses
  // two periods plays one tick.
  _ticked = due;
}

} // namespace game
