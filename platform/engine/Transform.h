#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Vector.h"

namespace platform {

class GameObject;

// Position, scale and rotation about the view axis. A parent offsets its children (UI layouts);
// world objects have none.
class Transform {
public:
  explicit Transform(GameObject& owner) : owner_(owner) {}

  Vector3 position() const;
  void setPosition(Vector3 p);
  Vector3 localPosition() const { return localPosition_; }
  void setLocalPosition(Vector3 p);
  Vector3 localScale() const { return localScale_; }
  void setLocalScale(Vector3 s);
  Vector3 lossyScale() const;
  float rotation() const { return rotation_; } // degrees, counter-clockwise
  void setRotation(float degrees);

  GameObject* parent() const { return parent_; }
  void SetParent(GameObject* parent);
  const std::vector<GameObject*>& children() const { return children_; }
  GameObject& gameObject() const { return owner_; }

  // Bumped by every write from code, so the physics can tell its own moves from a teleport; each
  // such write also tells the object's watcher.
  uint32_t changeStamp() const { return stamp_; }
  // Used by the physics to write back simulated poses without counting as a move from code.
  void SetPoseFromPhysics(Vector2 position, float degrees);
  // Where to draw the object this frame when it differs from its pose (bodies drawn interpolated
  // between two physics steps). Game code never reads it.
  bool hasRenderPose = false;
  Vector2 renderPosition;
  float renderRotation = 0;

private:
  friend class GameObject;
  friend class Engine;
  void Changed();
  GameObject& owner_;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  Vector3 localPosition_{};
  Vector3 localScale_{1, 1, 1};
  float rotation_ = 0;
  uint32_t stamp_ = 0;
};

} // namespace platform
