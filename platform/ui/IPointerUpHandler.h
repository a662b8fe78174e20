#pragma once

#include "platform/ui/PointerEventData.h"

namespace platform {

// The pointer that went down on this element was released, wherever it is now.
class IPointerUpHandler {
public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& eventData) = 0;
};

} // namespace platform
