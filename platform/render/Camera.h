#pragma once

#include "platform/engine/Component.h"
#include "platform/render/Color.h"
#include "platform/render/Ray.h"

namespace platform {

// An unrotated orthographic camera at its object's position, looking along +z. It shows
// 2 × `orthographicSize` world units vertically; the width follows the screen's aspect.
class Camera : public Component {
public:
  // The enabled camera marked `taggedMain` if there is one, else the first enabled camera.
  // Cached until the scene changes.
  static Camera* main();

  float orthographicSize = 5;
  float nearClipPlane = 0.3f;
  Color backgroundColor{0.192f, 0.302f, 0.475f, 1};
  bool taggedMain() const { return taggedMain_; }
  void setTaggedMain(bool tagged);

  float aspect() const; // screen width / height
  int pixelWidth() const;
  int pixelHeight() const;

  // Viewport: (0, 0) bottom-left to (1, 1) top-right; z is the distance in front of the camera.
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 WorldToViewportPoint(Vector3 world) const;
  // Screen: pixels from the bottom-left corner.
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  Vector3 ViewportToScreenPoint(Vector3 viewport) const;
  // Starts on the near plane and points along the view axis.
  Ray ScreenPointToRay(Vector3 screen) const;
  // World units per pixel vertically and horizontally (square pixels).
  float pixelsPerUnit() const;

private:
  bool taggedMain_ = false;
};

} // namespace platform
