/*
 * Fits the play area to the camera's view and derives from its corners the walls, the reference
 * heights, the danger zone's place and the floor. Start does the first fit; Update repeats it when
 * the screen size changes and otherwise, for a while after a fit, pulls fruits back inside.
 * EdegBowlResize must have run before the sizes, the heights or ClampInBowl are of use, since they
 * read the corners and values it stores.
 */
#include "game/GBowl.h"

#include <algorithm>
#include <cmath>

#include "game/DeathZone.h"
#include "game/GFruit.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "platform/physics2d/BoxCollider2D.h"
#include "platform/physics2d/EdgeCollider2D.h"
#include "platform/physics2d/Rigidbody2D.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"
#include "platform/render/SpriteRenderer.h"

namespace game {

using namespace platform;

void GBowl::Awake() {
  // Stored before the first Update, so that only a real change of size brings another fit after
  // the one in Start.
  _resolution = {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

void GBowl::Start() { EdegBowlResize(); }

void GBowl::Update() {
  if (_resolution.x != static_cast<float>(Screen::width()) ||
      _resolution.y != static_cast<float>(Screen::height())) {
    _resolution = {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    EdegBowlResize();
  } else if (_settleUntil >= 0) {
    KeepFruitsInside();
    if (Time::time() >= _settleUntil) _settleUntil = -1;
  }
}

float GBowl::PlayAreaWidthShare() const {
  const float aspect = Camera::main()->aspect();
  // On a 16:9 screen the share is 0.5625 / 1.778, about 0.32.
  return aspect > widestAspect ? widestAspect / aspect : 1;
}

void GBowl::EdegBowlResize() {
  transform().setPosition({0, 0, 0});
  Camera* cam = Camera::main();
  if (cam->aspect() <= widestAspect) {
    _Left_up = cam->ViewportToWorldPoint({0, 1, 0}).xy();
    _Left_down = cam->ViewportToWorldPoint({0, 0, 0}).xy();
    _right_up = cam->ViewportToWorldPoint({1, 1, 0}).xy();
    _right_down = cam->ViewportToWorldPoint({1, 0, 0}).xy();
  } else {
    // The same sums as the viewport's corners of a screen of the widest shape, so that the
    // corners are those of that screen to the last bit.
    const Vector3 eye = cam->transform().position();
    const float halfH = cam->orthographicSize, halfW = cam->orthographicSize * widestAspect;
    _Left_up = {eye.x + -1 * halfW, eye.y + 1 * halfH};
    _Left_down = {eye.x + -1 * halfW, eye.y + -1 * halfH};
    _right_up = {eye.x + 1 * halfW, eye.y + 1 * halfH};
    _right_down = {eye.x + 1 * halfW, eye.y + -1 * halfH};
  }
  // Left wall, bottom and right wall in one open path: the top has no edge.
  gameObject().GetComponent<EdgeCollider2D>()->setPoints(
      {_Left_up, _Left_down, _right_down, _right_up});

  const float w = _right_down.x - _Left_down.x;
  const float h = _Left_up.y - _Left_down.y;
  const Vector2 L = _Left_down;
  _width = w;
  _height = h;
  // Fractions of the height, measured from the bottom edge: with the bottom at -5 and h = 10 the
  // four heights are 3.75, 4.5, 4.3 and 2.
  _headBowl = {L.x + 0.5f * w, L.y + 0.875f * h};
  _headBowlx2 = {L.x + 0.5f * w, L.y + 0.95f * h};
  _nextFruitPos = {L.x + 0.5f * w, L.y + 0.93f * h};
  _dangerHeight = L.y + 0.7f * h;

  PlaceDeathZone(_zoneRaised);

  SpriteRenderer* floorSprite = floor->GetComponent<SpriteRenderer>();
  Vector3 s = floorSprite->sprite->bounds().size;
  float k = w / s.x;
  // Taller than the width alone makes it where the HUD row reaches higher. The canvas is the
  // reference's height in units on every screen at least as wide as the widest shape.
  float ky = k;
  if (floorReach > 0 && s.y > 0) {
    const float aspect = cam->aspect();
    // The canvas height in units: 1920 at the widest shape or wider, 1080 / 0.45 = 2400 on a
    // screen of aspect 0.45. A reach of 240 there is a tenth of the height, so with h = 10 the
    // floor is made at least 1 world unit tall.
    const float unitsHigh = aspect >= widestAspect ? canvasReference.y : canvasReference.x / aspect;
    ky = std::max(ky, floorReach / unitsHigh * h / s.y);
  }
  floor->transform().setLocalScale({k, ky, 1});
  floor->transform().setPosition({L.x + s.x * k / 2, L.y + s.y * ky / 2, 0});

  // Comes after the floor is scaled and placed, because floorTop reads its transform.
  KeepFruitsInside();
  _settleUntil = Time::time() + kSettleSeconds;
}

void GBowl::PlaceDeathZone(bool raised) {
  _zoneRaised = raised;
  const Vector2 at = raised ? _headBowlx2 : _headBowl;
  deathZone->transform().setPosition({at.x, at.y, 0});
}

float GBowl::floorTop() const {
  const GameObject* f = floor.get();
  const BoxCollider2D* box = f ? f->GetComponent<BoxCollider2D>() : nullptr;
  if (!box) return _Left_down.y;
  const Transform& t = f->transform();
  return t.position().y + (box->offset().y + box->size().y / 2) * std::abs(t.lossyScale().y);
}

void GBowl::KeepFruitsInside() {
  const float left = _Left_down.x;
  const float right = _right_down.x;
  const float ground = floorTop();
  for (GFruit* fruit : FindObjectsOfType<GFruit>()) {
    auto* body = fruit->gameObject().GetComponent<Rigidbody2D>();
    if (!body || body->isKinematic() || !fruit->collider) continue; // waiting or being absorbed
    const Vector3 s = fruit->transform().lossyScale();
    // The collider's radius is in local units; the larger axis scale brings it to world units, so
    // 0.8 at scale 0.5 counts as 0.4.
    const float r = fruit->radius() * std::max(std::abs(s.x), std::abs(s.y));
    Vector3 p = fruit->transform().position();
    Vector3 q = p;
    // A bowl narrower than the fruit holds it in the middle.
    q.x = right - left < 2 * r ? (left + right) / 2 : std::clamp(q.x, left + r, right - r);
    q.y = std::max(q.y, ground + r);
    // A fruit already inside is neither moved nor woken, so a resting pile is not disturbed.
    if (q.x == p.x && q.y == p.y) continue;
    fruit->transform().setPosition(q);
    // Brought in, not thrown: what it had toward the wall it crossed is gone.
    Vector2 v = body->velocity();
    if ((q.x > p.x && v.x < 0) || (q.x < p.x && v.x > 0)) v.x = 0;
    if (q.y > p.y && v.y < 0) v.y = 0;
    body->setVelocity(v);
    body->WakeUp();
  }
}

// Limits a bare point against the bowl's bottom edge, not against the floor's top as
// KeepFruitsInside does.
Vector2 GBowl::ClampInBowl(Vector2 pst, float radius) const {
  if (pst.x < _Left_down.x + radius) pst.x = _Left_down.x + radius;
  if (pst.x > _right_down.x - radius) pst.x = _right_down.x - radius;
  if (pst.y < _Left_down.y + radius) pst.y = _Left_down.y + radius;
  if (pst.y > _Left_up.y - radius) pst.y = _Left_up.y - radius;
  return pst;
}

} // namespace game
