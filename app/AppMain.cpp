#include "app/AppMain.h"

#include <cstdio>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace fruitmerge {

int RunApp(int, char**) {
  platform::Engine engine;
  for (int i = 0; i < 120; ++i) engine.Frame(1.0f / 60);
  return 0;
}

} // namespace fruitmerge
