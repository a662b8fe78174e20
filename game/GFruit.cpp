/*
 * Carries a fruit through its states: Start parks it, Throw hands it to the physics, UpgradeFruit
 * turns it into the next kind and DestroyFruit slides it away. The sprite sets the size: index
 * picks the picture, and the collider's radius follows from it. Growth is left to a ScaleTo
 * component, which can ask Crowded for its pace. GFMarge calls the last two during a merge and
 * waits for ScaleTo to go before the fruit may merge again.
 */
#include "game/GFruit.h"

#include <algorithm>

#include "game/AudioManager.h"
#include "game/GFMarge.h"
#include "game/GFruitCreator.h"
#include "game/MoveToPosition.h"
#include "game/ScaleTo.h"
#include "game/SoundCues.h"
#include "game/SpriteIndex.h"
#include "platform/engine/Engine.h"
#include "platform/physics2d/Physics2D.h"
#include "platform/physics2d/Physics2DModule.h"
#include "platform/physics2d/Rigidbody2D.h"

namespace game {

using namespace platform;

void GFruit::index(int value) {
  _index = value;
  _spriteR->sprite = SpriteIndex::GetSpriteOfNumber(value);
  CircleColliderResize();
}

float GFruit::radius() const { return collider->radius(); }

void GFruit::CircleColliderResize() { collider->setRadius(_spriteR->sprite->bounds().size.x / 2); }

void GFruit::Start() {
  CircleColliderResize();
  // A Throw made before Start would be undone here, so it has to come after.
  gameObject().GetComponent<Rigidbody2D>()->setKinematic(true);
  collider->setEnabled(false);
}

void GFruit::Throw() {
  gameObject().GetComponent<Rigidbody2D>()->setKinematic(false);
  collider->setEnabled(true);
}

void GFruit::UpgradeFruit(float sclDuration) {
  // Read before index changes the collider, since the start scale needs the old radius.
  const float before = radius();
  if (index() < GFruitCreator::maxIndex()) {
    index(index() + 1);
    if (GFruitCreator::maxFruitCreate() < index()) GFruitCreator::maxFruitCreate(index());
    AudioManager::playPitched(SoundCues::MERGE, SoundCues::MergePitch(index()));
    if (index() == GFruitCreator::maxIndex()) AudioManager::play("maxUpgradeFruit");
  }
  auto& tween = gameObject().AddComponent<ScaleTo>();
  // The growth ends at the scale the fruit has now; the new kind's sprite and collider radius make
  // the difference in size.
  tween.endScale = transform().localScale();
  tween.starScale = UpgradeStartScale(_starScale, tween.endScale, before, radius());
  tween.duration = sclDuration;
  tween.overshoot = popOvershoot;
  tween.popPictureOnly = true; // the collider grows straight to its size
  if (growRoomShare > 0 && growRoomMost > 0) {
    // Holds a Ref, so that a fruit that is gone gives the plain pace of 1 instead of being read.
    tween.pace = [fruit = RefTo(this)] {
      const GFruit* f = fruit.get();
      return f && f->Crowded() ? f->growCrowdedPace : 1.0f;
    };
  }
}

bool GFruit::InPlay() const {
  const CircleCollider2D* c = collider.get();
  if (!started() || !c || !c->enabled()) return false;
  const auto* body = gameObject().GetComponent<Rigidbody2D>();
  return body && !body->isKinematic();
}

bool GFruit::Crowded() const {
  const CircleCollider2D* mine = collider.get();
  if (!mine) return false;
  const float r = mine->simulatedRadius();
  if (r <= 0) return false;
  // Asked first, since a yes settles the answer without a search for neighbours.
  if (const Physics2DModule* physics = Physics2DModule::Find();
      physics && physics->deepOverlapLeft())
    return true;
  const Vector2 p = transform().position().xy();
  constexpr int kMost = 24;
  Collider2D* near[kMost];
  const int n = Physics2D::OverlapCircleNonAlloc(p, r, near, kMost, 1 << gameObject().layer());
  for (int i = 0; i < n; ++i) {
    const auto* other = dynamic_cast<const CircleCollider2D*>(near[i]);
    if (!other || other == mine) continue;
    const float ro = other->simulatedRadius();
    const float depth = r + ro - (other->transform().position().xy() - p).Length();
    // With share 0.1, most 0.03 and radii 0.5 and 0.8 the limit is min(0.05, 0.03) = 0.03; centres
    // 1.25 apart overlap by 0.05, so the fruit is crowded.
    if (depth > std::min(growRoomShare * std::min(r, ro), growRoomMost)) return true;
  }
  return false;
}

// A grown fruit never starts smaller than the fruit it was: shrinking first would let the pile
// fall into the room the merge freed, and the growth would then have to push it all back out.
Vector3 GFruit::UpgradeStartScale(Vector3 startScale, Vector3 endScale, float radiusBefore,
                                  float radiusAfter) {
  if (radiusAfter <= 0) return startScale;
  // Going from radius 0.5 to 0.8, keep is 0.625: with end scale 1 and start scale 0.5 the growth
  // begins at 0.625, the old size.
  const float keep = std::min(radiusBefore / radiusAfter, 1.0f);
  return {std::max(startScale.x, endScale.x * keep), std::max(startScale.y, endScale.y * keep),
          startScale.z};
}

void GFruit::DestroyFruit(Vector2 desPos, float desDuration) {
  auto& move = gameObject().AddComponent<MoveToPosition>();
  move.starPosition = transform().position().xy();
  move.endPosition = desPos;
  move.duration = desDuration;
  // Without collider, body and merge behaviour the fruit no longer pushes others, is moved by the
  // slide alone and cannot merge again on its way.
  if (auto* c = collider.get()) Destroy(*c);
  if (auto* body = gameObject().GetComponent<Rigidbody2D>()) Destroy(*body);
  if (auto* merge = gameObject().GetComponent<GFMarge>()) Destroy(*merge);
  Destroy(gameObject(), desDuration);
}

} // namespace game
