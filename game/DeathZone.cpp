/*
 * Trigger events keep the list of fruits inside, and LateUpdate adds each frame's time to their
 * stays and ends the round through GameManager. Enter and exit go by layer and GFruit component,
 * and Find keeps a fruit from being listed twice. The seconds advance only while the game is
 * playing and hold still otherwise.
 */
#include "game/DeathZone.h"

#include <string>

#include "game/GFruit.h"
#include "game/GameManager.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"
#include "platform/physics2d/Collider2D.h"
#include "platform/physics2d/LayerMask.h"

namespace game {

using namespace platform;

auto DeathZone::Find(const GFruit* fruit) -> std::vector<std::pair<Ref<GFruit>, float>>::iterator {
  for (auto it = gFruitInZone.begin(); it != gFruitInZone.end(); ++it)
    if (it->first.get() == fruit) return it;
  return gFruitInZone.end();
}

float DeathZone::SecondsOf(const GFruit& fruit) const {
  for (auto& [f, seconds] : gFruitInZone)
    if (f.get() == &fruit) return seconds;
  // Negative means not inside; a fruit that has just entered gives 0.
  return -1;
}

void DeathZone::OnTriggerEnter2D(Collider2D& other) {
  GameObject& object = other.gameObject();
  if (object.layer() != LayerMask::NameToLayer("Fruit")) return;
  GFruit* fruit = object.GetComponent<GFruit>();
  if (fruit && Find(fruit) == gFruitInZone.end()) gFruitInZone.emplace_back(RefTo(fruit), 0.0f);
  Log::Info("Death Zone TriggerEnter with : " + object.name +
            " count : " + std::to_string(gFruitInZone.size()));
}

void DeathZone::OnTriggerExit2D(Collider2D& other) {
  GameObject& object = other.gameObject();
  if (object.layer() != LayerMask::NameToLayer("Fruit")) return;
  if (GFruit* fruit = object.GetComponent<GFruit>()) {
    auto it = Find(fruit);
    // The seconds go with the entry, so a fruit that comes back starts again from 0.
    if (it != gFruitInZone.end()) gFruitInZone.erase(it);
  }
  Log::Info("Death Zone TriggerEXit with : " + object.name +
            " count : " + std::to_string(gFruitInZone.size()));
}

void DeathZone::LateUpdate() {
  if (!GameManager::Playing()) return;
  // A fruit that no longer exists is not in the zone, even if no leave was reported for it.
  std::erase_if(gFruitInZone, [](const auto& entry) { return !entry.first; });
  const size_t n = gFruitInZone.size();
  for (size_t i = 0; i < n; ++i) {
    gFruitInZone[i].second += Time::deltaTime();
    if (gFruitInZone[i].second > maxDuration) {
      GameManager::GameStart(false);
      // Emptied so that no old stay carries over into a later round. The return has to follow,
      // because n still holds the size from before.
      gFruitInZone.clear();
      return;
    }
  }
}

} // namespace game
