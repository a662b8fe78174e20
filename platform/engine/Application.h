#pragma once

#include <string>

namespace platform {

// Facts about the running app, and its frame pacing.
class Application {
public:
  static int targetFrameRate();
  static void setTargetFrameRate(int fps);

  static std::string identifier(); // the package name
  static std::string version();
  static bool isEditor();
  static bool isDevelopmentBuild();
  static void setDevelopmentBuild(bool development);
  static bool isHeadless();
  static void setHeadless(bool headless);
};

} // namespace platform
