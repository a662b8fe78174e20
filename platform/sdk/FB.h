#pragma once

#include <functional>

namespace platform {

// Desktop stand-in for the social network's SDK; it talks to no server. Like the real SDK, Init
// completes asynchronously, on the engine's next frame, so callers cannot come to rely on an
// initialisation that happens within the call.
class FB {
public:
  static bool IsInitialized();
  // Completes on the next frame of the running engine: the SDK becomes initialised, then
  // `onInitComplete` (which may be empty) runs. Needs a running engine.
  static void Init(std::function<void()> onInitComplete);
  // Reports an app activation; before the SDK is initialised it is refused with a warning.
  static void ActivateApp();

  // For tests.
  static int initCount();       // calls of Init
  static int activationCount(); // activations reported while initialised
  // Back to a fresh process: not initialised, counts at 0, pending completions dropped.
  static void Reset();
};

} // namespace platform
