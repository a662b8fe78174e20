#pragma once

#include <cstdint>

#include "platform/engine/Component.h"

namespace tulvex {

// Raises a test error on its first frame and then on every 501st, to try out how the app
// reports errors that nobody catches. Each error ends only that frame's call.
class CrashTesterBehavior : public platform::Component {
public:
  // Frames left before the next error; Start sets it to 0 whatever the scene holds.
  int32_t updatesBeforeException = 0;

  void Start() override;
  void Update() override;
};

} // namespace tulvex
