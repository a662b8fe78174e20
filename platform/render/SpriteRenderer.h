#pragma once

#include <cstdint>
#include <memory>

#include "platform/engine/Component.h"
#include "platform/render/Bounds.h"
#include "platform/render/Color.h"
#include "platform/render/Sprite.h"

namespace platform {

// Draws a sprite at its object's pose, tinted by `color`. Higher `sortingOrder` draws in front;
// equal orders draw in creation order.
class SpriteRenderer : public Component {
public:
  SpriteRenderer();

  std::shared_ptr<Sprite> sprite; // none draws nothing
  Color color = Color::white();
  int sortingOrder = 0;
  // A scale of the picture alone, on top of its object's: a pop that colliders do not feel.
  float drawScale = 1;

  // The world box around the drawn sprite (scale and rotation applied), at the object's pose.
  Bounds bounds() const;
  uint64_t creationSerial() const { return serial_; }

private:
  uint64_t serial_;
};

} // namespace platform
