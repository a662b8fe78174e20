#pragma once

#include <string>

namespace platform {

// Facts about the running app, and its frame pacing.
class Application {
public:
  static int targetFrameRate();
  static void setTargetFrameRate(int fps);

  // The package name and version text the app reports itself under (User-Agent, the kit's
  // events). This game's unless a host that embeds the kit set its own (tulvex::Start).
  static std::string identifier();
  static std::string version();
  // Empty texts go back to this game's identity.
  static void SetIdentity(const std::string& identifier, const std::string& version);
  static bool isEditor();
  static bool isDevelopmentBuild();
  static void setDevelopmentBuild(bool development);
  static bool isHeadless();
  static void setHeadless(bool headless);
};

} // namespace platform
