#pragma once

#include "Tulvex/Core/BuildTarget.h"

namespace tulvex {

// The kit's core settings asset. Nothing reads the build target yet; it records what the build is.
class CoreSettings {
public:
  BuildTarget CurrentBuildTarget = BuildTarget::Tulvex;
};

} // namespace tulvex
