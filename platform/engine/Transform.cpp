/*
 * Works out world position and scale on demand by walking up the parent chain, and keeps parent
 * and child links in step. Only local values are stored, so moving a parent moves its children
 * without touching them. Setters called from code end in Changed, while the physics write-back
 * bypasses it. Rotation takes no part in the parent arithmetic.
 */
#include "platform/engine/Transform.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"

namespace platform {

Vector3 Transform::lossyScale() const {
  if (!parent_) return localScale_;
  Vector3 p = parent_->transform().lossyScale();
  return {p.x * localScale_.x, p.y * localScale_.y, p.z * localScale_.z};
}

Vector3 Transform::position() const {
  if (!parent_) return localPosition_;
  const Transform& pt = parent_->transform();
  Vector3 s = pt.lossyScale();
  Vector3 base = pt.position();
  return {base.x + localPosition_.x * s.x, base.y + localPosition_.y * s.y,
          base.z + localPosition_.z * s.z};
}

// Inverts position(): with the parent at x 10 and scale 2, a world x of 16 is stored as (16 - 10)
// / 2 = 3.
void Transform::setPosition(Vector3 p) {
  if (!parent_) {
    localPosition_ = p;
  } else {
    const Transform& pt = parent_->transform();
    Vector3 s = pt.lossyScale();
    Vector3 base = pt.position();
    // An axis the parent scales to 0 has no inverse; its offset becomes 0 instead of infinity or
    // NaN.
    auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
    localPosition_ = {div(p.x - base.x, s.x), div(p.y - base.y, s.y), div(p.z - base.z, s.z)};
  }
  Changed();
}

void Transform::setLocalPosition(Vector3 p) {
  localPosition_ = p;
  Changed();
}

void Transform::setLocalScale(Vector3 s) {
  localScale_ = s;
  Changed();
}

void Transform::setRotation(float degrees) {
  rotation_ = degrees;
  Changed();
}

void Transform::Changed() {
  ++stamp_;
  owner_.NotifyChanged();
}

void Transform::SetPoseFromPhysics(Vector2 position, float degrees) {
  localPosition_ = {position.x, position.y, 0};
  rotation_ = degrees;
}

void Transform::SetParent(GameObject* parent) {
  if (parent_ == parent) return;
  if (parent_) {
    auto& siblings = parent_->transform().children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &owner_), siblings.end());
  }
  parent_ = parent;
  if (parent_) parent_->transform().children_.push_back(&owner_);
  Engine::SceneChanged();
  bool parentActive = !parent_ || parent_->activeInHierarchy();
  owner_.UpdateActiveInHierarchy(parentActive);
  Changed();
}

} // namespace platform
