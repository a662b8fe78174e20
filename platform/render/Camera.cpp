/*
 * Converts points between screen pixels, viewport fractions and the world for an orthographic
 * camera, and finds the main camera. Viewport space is the middle stage: screen and world
 * conversions are chained through it. They use the camera's position but not its rotation, so the
 * view is taken to be aligned with the world axes.
 */
#include "platform/render/Camera.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/render/Screen.h"

namespace platform {

namespace {
struct MainCache {
  uint64_t version = 0;
  Camera* camera = nullptr;
};
MainCache g_main;

Camera* FindMain(Engine& engine) {
  Camera* first = nullptr;
  // A tagged enabled camera wins at once; otherwise the first enabled one in the engine's order is
  // used.
  for (Camera* c : engine.FindObjectsOfType<Camera>()) {
    if (!c->enabled()) continue;
    if (c->taggedMain()) return c;
    if (!first) first = c;
  }
  return first;
}
} // namespace

Camera* Camera::main() {
  Engine* engine = Engine::TryCurrent();
  if (!engine) return nullptr;
  // The pointer is kept only while the scene version stands still. A null result is cached too, so
  // a scene with no camera is not searched on each call.
  if (g_main.version != Engine::sceneVersion())
    g_main = {Engine::sceneVersion(), FindMain(*engine)};
  return g_main.camera;
}

void Camera::setTaggedMain(bool tagged) {
  if (taggedMain_ == tagged) return;
  taggedMain_ = tagged;
  // Without a new scene version, main() would go on returning the camera chosen before.
  Engine::SceneChanged();
}

// At least 1, so that a screen of size zero cannot cause a division by zero in the methods below.
int Camera::pixelWidth() const { return std::max(1, Screen::width()); }
int Camera::pixelHeight() const { return std::max(1, Screen::height()); }

float Camera::aspect() const {
  return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight());
}

float Camera::pixelsPerUnit() const {
  // orthographicSize is half the visible height: size 5 on 1080 pixels gives 108 pixels per unit.
  return static_cast<float>(pixelHeight()) / (2 * orthographicSize);
}

Vector3 Camera::ViewportToWorldPoint(Vector3 v) const {
  Vector3 eye = transform().position();
  float halfH = orthographicSize, halfW = orthographicSize * aspect();
  // With size 5, aspect 2 and the eye at x 0, viewport x 0.75 maps to world x 5. Depth is an
  // unscaled offset from the eye.
  return {eye.x + (2 * v.x - 1) * halfW, eye.y + (2 * v.y - 1) * halfH, eye.z + v.z};
}

Vector3 Camera::WorldToViewportPoint(Vector3 w) const {
  Vector3 eye = transform().position();
  float halfH = orthographicSize, halfW = orthographicSize * aspect();
  return {((w.x - eye.x) / halfW + 1) / 2, ((w.y - eye.y) / halfH + 1) / 2, w.z - eye.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
  return {s.x / static_cast<float>(pixelWidth()), s.y / static_cast<float>(pixelHeight()), s.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
  return {v.x * static_cast<float>(pixelWidth()), v.y * static_cast<float>(pixelHeight()), v.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 s) const {
  return ViewportToWorldPoint(ScreenToViewportPoint(s));
}

Vector3 Camera::WorldToScreenPoint(Vector3 w) const {
  return ViewportToScreenPoint(WorldToViewportPoint(w));
}

Ray Camera::ScreenPointToRay(Vector3 s) const {
  // Rays are parallel, starting on the near plane, and s.z is ignored.
  return {ScreenToWorldPoint({s.x, s.y, nearClipPlane}), {0, 0, 1}};
}

} // namespace platform
