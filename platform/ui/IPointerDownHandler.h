#pragma once

#include "platform/ui/PointerEventData.h"

namespace platform {

// The pointer went down on this element (or a child of it without a handler of its own).
class IPointerDownHandler {
public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& eventData) = 0;
};

} // namespace platform
