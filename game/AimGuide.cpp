/*
 * Stretches a sprite from the underside of the waiting fruit down to the height LandingY finds,
 * refitting it in each LateUpdate while the guide shows.
 */
#include "game/AimGuide.h"

#include <algorithm>
#include <cmath>

#include "game/GBowl.h"
#include "game/GFruit.h"
#include "game/GFruitCreator.h"
#include "game/GameManager.h"
#include "platform/engine/Engine.h"
#include "platform/physics2d/Rigidbody2D.h"
#include "platform/render/SpriteRenderer.h"

namespace game {

using namespace platform;

// Starts at the floor and keeps the highest contact. With r 0.5 and a fruit of radius 0.5 at
// height 1, 0.6 to the side, reach is 1 and the result 1 + 0.8 - 0.5 = 1.3.
float AimGuide::LandingY(float x, float r) const {
  float landing = bowl->floorTop();
  for (GFruit* fruit : FindObjectsOfType<GFruit>()) {
    auto* body = fruit->gameObject().GetComponent<Rigidbody2D>();
    if (!body || body->isKinematic() || !fruit->collider) continue; // waiting or absorbed
    const Vector3 p = fruit->transform().position();
    const float reach = fruit->radius() + r;
    const float dx = std::abs(p.x - x);
    // The circles pass without touching; leaving here also keeps the square root's argument
    // positive.
    if (dx >= reach) continue;
    // Where the falling circle's centre touches this one, minus its radius: its lowest point.
    landing = std::max(landing, p.y + std::sqrt(reach * reach - dx * dx) - r);
  }
  return landing;
}

void AimGuide::LateUpdate() {
  auto* sprite = gameObject().GetComponent<SpriteRenderer>();
  GFruit* waiting = dropper ? dropper->nextGFruit.get() : nullptr;
  const bool show = waiting && sprite && sprite->sprite && GameManager::Playing() &&
                    !GameManager::HammerSelected();
  if (sprite && sprite->enabled() != show) sprite->setEnabled(show);
  if (!show) return;
  const Vector3 p = waiting->transform().position();
  const float r = waiting->radius();
  const float top = p.y - r;
  // Capped at top, so a pile reaching above the fruit's underside gives no negative length.
  const float bottom = std::min(LandingY(p.x, r), top);
  const Vector3 size = sprite->sprite->bounds().size;
  // Dividing by the sprite's own size turns world units into a scale; the 0.001 floor keeps the
  // height above zero.
  transform().setLocalScale({width / size.x, std::max(top - bottom, 0.001f) / size.y, 1});
  transform().setPosition({p.x, (top + bottom) / 2, 0});
}

} // namespace game
