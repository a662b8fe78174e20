#pragma once

#include "platform/engine/Vector.h"

namespace platform {

// What a pointer handler learns about the event, in screen pixels (origin bottom-left).
struct PointerEventData {
  int pointerId = 0;
  Vector2 position;
  Vector2 pressPosition;
  Vector2 delta; // since the previous event of this pointer
  bool dragging = false;
};

} // namespace platform
