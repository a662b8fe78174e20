#include "game/GFMarge.h"

#include "game/GFruit.h"
#include "game/GFruitCreator.h"
#include "game/GameManager.h"
#include "game/ScaleTo.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "platform/physics2d/Collision2D.h"
#include "platform/physics2d/Physics2D.h"

namespace game {

using namespace platform;

void GFMarge::OnCollisionEnter2D(const Collision2D& collision) {
  if (collision.gameObject().name != "Bowl") hasCollision = true;
  MergeTest(collision.gameObject());
}

void GFMarge::OnCollisionStay2D(const Collision2D& collision) { MergeTest(collision.gameObject()); }

void GFMarge::LateUpdate() {
  _hasEntered = false;
  if (touchGap <= 0) return;
  _sinceNearCheck += Time::deltaTime();
  if (_sinceNearCheck < nearCheckSeconds) return;
  _sinceNearCheck = 0;
  MergeTestNear();
}

void GFMarge::MergeTestNear() {
  if (_onMarge || !gfruit->InPlay()) return;
  const float radius = gfruit->collider->simulatedRadius();
  if (radius <= 0) return;
  constexpr int kMost = 16;
  Collider2D* near[kMost];
  const int n = Physics2D::OverlapCircleNonAlloc(transform().position().xy(), radius + touchGap,
                                                 near, kMost, 1 << gameObject().layer());
  for (int i = 0; i < n && !_onMarge; ++i) {
    GameObject& other = near[i]->gameObject();
    if (&other == &gameObject()) continue;
    // Only fruits in play: one just made is still to become the waiting fruit.
    if (const GFMarge* b = Of(other); b && b->gfruit->InPlay()) MergeTest(other);
  }
}

void GFMarge::MergeTest(GameObject& other) {
  if (_onMarge || _hasEntered) return;
  if (other.layer() != gameObject().layer()) return;
  GFMarge* b = Of(other);
  if (!b) return;
  if (gfruit->index() != b->gfruit->index()) return;
  if (b->_onMarge) return;
  b->_hasEntered = true;
  _hasEntered = true;
  Merge(*this, *b);
  GameManager::Score(GameManager::Score() + gfruit->index());
}

GFMarge* GFMarge::Of(const GameObject& object) {
  // Stays arrive for every touching pair at every step, so this lookup is hot: the registry finds
  // it by the object's serial, without a cast on each of the object's components.
  return Engine::Current().ComponentOn<GFMarge>(object);
}

void GFMarge::Merge(GFMarge& gFMarge1, GFMarge& gFMarge2) {
  if (gFMarge1.gfruit->index() >= GFruitCreator::maxIndex()) {
    Destroy(gFMarge1);
    Destroy(gFMarge2);
    return;
  }
  bool firstHigher = gFMarge1.transform().position().y > gFMarge2.transform().position().y;
  GFMarge& survivor = firstHigher ? gFMarge2 : gFMarge1;
  GFMarge& absorbed = firstHigher ? gFMarge1 : gFMarge2;
  survivor._onMarge = true;
  absorbed._onMarge = true;
  survivor.StartCoroutine(
      MergeCoroutine(survivor, RefTo(&absorbed), margeDuration, updateDuration));
}

Task GFMarge::MergeCoroutine(GFMarge& gFMargeToUpdate, Ref<GFMarge> gFMargeToDestroy,
                             float margeSeconds, float updateSeconds) {
  // The task belongs to the survivor, so it ends if the survivor goes; the absorbed fruit keeps
  // its own schedule.
  Vector2 p = gFMargeToUpdate.transform().position().xy();
  gFMargeToDestroy->gfruit->DestroyFruit(p, margeSeconds);
  co_await WaitForSeconds{margeSeconds};
  GFruitCreator::InstantiateSplashEffect(*gFMargeToUpdate.gfruit);
  gFMargeToUpdate.gfruit->UpgradeFruit(updateSeconds);
  co_await WaitForSeconds{updateSeconds};
  // A growth slowed by a crowded pile outlasts updateDuration: no merge until it ends.
  while (gFMargeToUpdate.gameObject().GetComponent<ScaleTo>()) co_await NextFrame{};
  gFMargeToUpdate._onMarge = false;
  co_await NextFrame{};
}

} // namespace game
