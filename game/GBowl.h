#pragma once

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
};

} // namespace game
