#pragma once

#include "platform/ui/PointerEventData.h"

namespace platform {

// The pressed pointer moved past the drag threshold, and every move after that.
class IDragHandler {
public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& eventData) = 0;
};

} // namespace platform
