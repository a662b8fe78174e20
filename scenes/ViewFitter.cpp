#include "scenes/ViewFitter.h"

#include <algorithm>

#include "platform/engine/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/SpriteRenderer.h"

namespace scenes {

using namespace platform;

void ViewFitter::LateUpdate() {
  Camera* cam = Camera::main();
  auto* renderer = gameObject().GetComponent<SpriteRenderer>();
  if (!cam || !renderer || !renderer->sprite) return;
  Vector3 low = cam->ViewportToWorldPoint({0, 0, 0});
  Vector3 high = cam->ViewportToWorldPoint({1, 1, 0});
  Vector3 size = renderer->sprite->bounds().size;
  float k = std::max((high.x - low.x) / size.x, (high.y - low.y) / size.y);
  transform().setLocalScale({k, k, 1});
  transform().setPosition({(low.x + high.x) / 2, (low.y + high.y) / 2, 0});
}

} // namespace scenes
