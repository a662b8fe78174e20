#pragma once

#include "platform/ui/PointerEventData.h"

namespace platform {

// Down and up on this element without a drag in between.
class IPointerClickHandler {
public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& eventData) = 0;
};

} // namespace platform
