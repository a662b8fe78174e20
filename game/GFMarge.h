#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Task.h"

namespace game {

class GFruit;

// Merges two touching fruits of one kind: the lower grows into the next kind, the other slides
// into it. Also marks a fruit as landed on its first contact with something other than the bowl.
class GFMarge : public platform::Component {
public:
  platform::Ref<GFruit> gfruit;
  float margeDuration = 0;
  float updateDuration = 0;
  bool _hasEntered = false;
  bool _onMarge = false;
  bool hasCollision = false;
  // Two fruits of a kind whose circles are closer than this (world units) look touching to a
  // player, so they count as touching for the merge; 0: only contacts of the physics count.
  float touchGap = 0;
  // How often (scaled seconds) a thrown fruit looks for such a neighbour that it does not touch.
  float nearCheckSeconds = 0.1f;

  void Merge(GFMarge& gFMarge1, GFMarge& gFMarge2);

  platform::ContactHooks contactHooks() const override {
    return platform::ContactHooks::CollisionEnter | platform::ContactHooks::CollisionStay;
  }
  void OnCollisionEnter2D(const platform::Collision2D& collision) override;
  void OnCollisionStay2D(const platform::Collision2D& collision) override;
  void LateUpdate() override;

private:
  // The merge behaviour on `object` that GetComponent would find.
  static GFMarge* Of(const platform::GameObject& object);
  void MergeTest(platform::GameObject& other);
  // The merge test with every fruit in play within touchGap of this one; most of them touch it
  // and were tested already, which changes nothing.
  void MergeTestNear();
  float _sinceNearCheck = 0;
  static platform::Task MergeCoroutine(GFMarge& gFMargeToUpdate,
                                       platform::Ref<GFMarge> gFMargeToDestroy, float margeSeconds,
                                       float updateSeconds);
};

} // namespace game
