/*
 * Gives a fruit its kind and takes it through its life: held still without contacts, thrown into
 * the simulation, then grown by one kind or absorbed. The sprite chosen for the index decides the
 * collider radius, so kind, picture and size change together. Growing and absorbing only set up a
 * tween component on the same object, which does its work after the call has returned.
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
#include "platform/physics2d/Rigidbody2D.h"

namespace game {

using namespace platform;

// The sprite has to be set before the resize, which measures it.
void GFruit::index(int value) {
  _index = value;
  _spriteR->sprite = SpriteIndex::GetSpriteOfNumber(value);
  CircleColliderResize();
}

float GFruit::radius() const { return collider->radius(); }

void GFruit::CircleColliderResize() { collider->setRadius(_spriteR->sprite->bounds().size.x / 2); }

void GFruit::Start() {
  CircleColliderResize();
  gameObject().GetComponent<Rigidbody2D>()->setKinematic(true);
  collider->setEnabled(false);
}

void GFruit::Throw() {
  gameObject().GetComponent<Rigidbody2D>()->setKinematic(false);
  collider->setEnabled(true);
}

void GFruit::UpgradeFruit(float sclDuration) {
  // Read before index() resizes the collider; afterwards the old radius is gone.
  const float before = radius();
  if (index() < GFruitCreator::maxIndex()) {
    index(index() + 1);
    if (GFruitCreator::maxFruitCreate() < index()) GFruitCreator::maxFruitCreate(index());
    AudioManager::playPitched(SoundCues::MERGE, SoundCues::MergePitch(index()));
    if (index() == GFruitCreator::maxIndex()) AudioManager::play("maxUpgradeFruit");
  }
  auto& tween = gameObject().AddComponent<ScaleTo>();
  tween.endScale = transform().localScale();
  // Growing from radius 0.6 to 0.8 with end scale 1 gives a start of 0.75, the old visible size,
  // instead of 0.5.
  tween.starScale = UpgradeStartScale(_starScale, tween.endScale, before, radius());
  tween.duration = sclDuration;
  tween.overshoot = popOvershoot;
  tween.popPictureOnly = true; // the collider grows straight to its size
}

// A grown fruit never starts smaller than the fruit it was: shrinking first would let the pile
// fall into the room the merge freed, and the growth would then have to push it all back out.
Vector3 GFruit::UpgradeStartScale(Vector3 startScale, Vector3 endScale, float radiusBefore,
                                  float radiusAfter) {
  if (radiusAfter <= 0) return startScale;
  const float keep = std::min(radiusBefore / radiusAfter, 1.0f);
  return {std::max(startScale.x, endScale.x * keep), std::max(startScale.y, endScale.y * keep),
          startScale.z};
}

void GFruit::DestroyFruit(Vector2 desPos, float desDuration) {
  auto& move = gameObject().AddComponent<MoveToPosition>();
  move.starPosition = transform().position().xy();
  move.endPosition = desPos;
  move.duration = desDuration;
  // Body, collider and merge behaviour go ahead of the object, so the picture can slide for
  // desDuration without pushing or merging with other fruits.
  if (auto* c = collider.get()) Destroy(*c);
  if (auto* body = gameObject().GetComponent<Rigidbody2D>()) Destroy(*body);
  if (auto* merge = gameObject().GetComponent<GFMarge>()) Destroy(*merge);
  Destroy(gameObject(), desDuration);
}

} // namespace game
