#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Vector.h"

namespace game {

class DeathZone;

// The bowl is the play area: the whole screen up to the widest portrait shape `widestAspect`; on a
// wider screen (a desktop window, a phone on its side) a centred area of that shape, the same in
// world units whatever the screen, so that one seed plays one round everywhere. Fits walls, floor
// and the reference heights to it, and again whenever the screen size changes.
class GBowl : public platform::Component {
public:
  platform::Ref<DeathZone> deathZone;
  platform::Ref<platform::GameObject> floor;
  // Width / height of the widest play area.
  float widestAspect = 9.0f / 16;
  // The HUD row standing on the floor reaches this many canvas units above the play area's bottom,
  // on a canvas of `canvasReference` that fits inside the screen: the floor is made at least that
  // tall, so that the row never covers a fruit resting on it.
  float floorReach = 0;
  platform::Vector2 canvasReference{1080, 1920};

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
  // Puts the danger zone at its home height or, after a ladder, at the raised one; a resize keeps
  // the choice.
  void PlaceDeathZone(bool raised);
  bool deathZoneRaised() const { return _zoneRaised; }
  // The play area's share of the screen's width (1 up to the widest shape).
  float PlayAreaWidthShare() const;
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
  bool _zoneRaised = false;
  double _settleUntil = -1; // game time until which fruits are kept inside at every frame
};

} // namespace game
