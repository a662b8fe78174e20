/*
 * After the frame's updates, measures the camera's view in world units, then scales and centres
 * the sprite over it.
 */
#include "scenes/ViewFitter.h"

#include <algorithm>

#include "platform/engine/GameObject.h"
#include "platform/render/SpriteRenderer.h"

namespace scenes {

using namespace platform;

void ViewFitter::LateUpdate() {
  if (!camera_ || !camera_->isActiveAndEnabled()) {
    camera_ = RefTo(Camera::main());
    // Another camera may show another area, so the stored corners no longer count.
    fitted_ = false;
  }
  Camera* cam = camera_.get();
  auto* renderer = gameObject().GetComponent<SpriteRenderer>();
  if (!cam || !renderer || !renderer->sprite) return;
  Vector3 low = cam->ViewportToWorldPoint({0, 0, 0});
  Vector3 high = cam->ViewportToWorldPoint({1, 1, 0});
  if (fitted_ && low == low_ && high == high_) return;
  low_ = low;
  high_ = high;
  fitted_ = true;
  Vector3 size = renderer->sprite->bounds().size;
  // The larger ratio covers both axes: a 10 x 18 view and a 5 x 10 sprite give 2 and 1.8, so the
  // sprite becomes 10 x 20 and overlaps vertically.
  float k = std::max((high.x - low.x) / size.x, (high.y - low.y) / size.y);
  transform().setLocalScale({k, k, 1});
  transform().setPosition({(low.x + high.x) / 2, (low.y + high.y) / 2, 0});
}

} // namespace scenes
