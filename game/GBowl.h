#pragma once

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Vector.h"

namespace game {

class DeathZone;

// The bowl is the whole screen: fits walls, floor and the reference heights to the camera's
// view, and again whenever the screen size changes.
class GBowl : public platform::Component {
public:
  platform::Ref<DeathZone> deathZone;
  platform::Ref<platform::GameObject> floor;
  // Screen elements that stand on the floor (the HUD row): the floor is made at least as tall as
  // they reach, so that neither covers a fruit resting on it at any screen size.
  std::vector<platform::Ref<platform::GameObject>> onFloor;

  platform::Vector2 _Left_up;
  platform::Vector2 _Left_down;
  platform::Vector2 _right_up;
  platform::Vector2 _right_down;

  float width() const { return _width; }
  float height() const { return _height; }
  platform::Vector2 headBowl() const { return _headBowl; }
  platform::Vector2 headBowlx2() const { return _headBowlx2; }
  platform::Vector2 nextFruitPos() const { return _nextFruitPos; }
  float dangerHeight() const { return _dangerHeight; }

  void EdegBowlResize();
  platform::Vector2 ClampInBowl(platform::Vector2 pst, float radius) const;
  // Where the fruits rest: the top of the floor's collider (the bottom edge without one).
  float floorTop() const;
  // Moves every thrown fruit that the walls or the floor left outside back in, beside the wall
  // it crossed; the pile then settles as usual. After a resize this runs at every frame for
  // kSettleSeconds, while the squeezed pile pushes itself apart against the thin wall edges.
  void KeepFruitsInside();
  static constexpr double kSettleSeconds = 2.0;

  void Awake() override;
  void Start() override;
  void Update() override;

private:
  float _width = 0;
  float _height = 0;
  platform::Vector2 _headBowl;
  platform::Vector2 _headBowlx2;
  platform::Vector2 _nextFruitPos;
  float _dangerHeight = 0;
  platform::Vector2 _resolution;
  double _settleUntil = -1; // game time until which fruits are kept inside at every frame
};

} // namespace game
