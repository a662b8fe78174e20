#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"
#include "platform/physics2d/CircleCollider2D.h"
#include "platform/render/SpriteRenderer.h"

namespace game {

// One fruit: its kind, picture and collider; waiting, thrown, grown or absorbed.
class GFruit : public platform::Component {
public:
  int _index = 0;
  platform::Ref<platform::SpriteRenderer> _spriteR;
  platform::Vector3 _starScale{0.5f, 0.5f, 1};
  // How far the upgrade's growth overshoots before settling (ScaleTo::overshoot); 0 grows
  // linearly.
  float popOvershoot = 0;
  platform::Ref<platform::CircleCollider2D> collider;
  // A fruit growing after an upgrade slows to growCrowdedPace of its pace while it overlaps a
  // neighbouring fruit by more than growRoomShare of the smaller radius or growRoomMost world
  // units, whichever is less, so that the solver pushes the neighbours aside a little at a step
  // instead of clearing a deep overlap at once. It never stops: a fruit wedged in a pile still
  // reaches its size. growRoomShare 0: it never slows.
  float growRoomShare = 0;
  float growRoomMost = 0;
  float growCrowdedPace = 1;

  int index() const { return _index; }
  void index(int value);
  float radius() const;

  void CircleColliderResize();
  void Throw();
  // The next kind, grown over sclDuration from the start scale, or from the size the fruit had
  // if that is larger.
  void UpgradeFruit(float sclDuration);
  static platform::Vector3 UpgradeStartScale(platform::Vector3 startScale,
                                             platform::Vector3 endScale, float radiusBefore,
                                             float radiusAfter);
  void DestroyFruit(platform::Vector2 desPos, float desDuration);
  // Thrown and in the physics: started (a fruit that has not is still to become the waiting one),
  // its collider on and its body moved by the physics.
  bool InPlay() const;
  // Whether the collider overlaps another fruit deeper than the growth allows, or the solver is
  // still clearing a deep overlap anywhere (a growth presses on the whole pile, not only on its
  // neighbours).
  bool Crowded() const;

  void Start() override;
};

} // namespace game
