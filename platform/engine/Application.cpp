/*
 * Holds process-wide app settings in file-local variables behind static accessors. Frame rate,
 * development and headless flags are plain globals, while the identifier and version share one
 * mutex-guarded struct.
 */
#include "platform/engine/Application.h"

#include <mutex>

namespace platform {
namespace {
int g_targetFrameRate = -1;
#ifdef NDEBUG
// Only the starting value follows the build type; setDevelopmentBuild can change it at run time.
bool g_development = false;
#else
bool g_development = true;
#endif
bool g_headless = false;
constexpr const char* kGameIdentifier = "com.tulvex.fruitmerge";

// Read from the kit's own thread as well as the host's.
struct Identity {
  std::mutex mutex;
  std::string identifier = kGameIdentifier;
  std::string version = FRUITMERGE_VERSION;
};
// Built on the first call, which C++ makes thread-safe, so it is ready even during another file's
// static initialisation.
Identity& TheIdentity() {
  static Identity identity;
  return identity;
}
} // namespace

int Application::targetFrameRate() { return g_targetFrameRate; }
void Application::setTargetFrameRate(int fps) { g_targetFrameRate = fps; }
// Returns a copy made while the lock is held, so a later SetIdentity cannot alter the caller's
// text.
std::string Application::identifier() {
  std::lock_guard lock(TheIdentity().mutex);
  return TheIdentity().identifier;
}
std::string Application::version() {
  std::lock_guard lock(TheIdentity().mutex);
  return TheIdentity().version;
}
// Each text falls back separately: ("a.b", "") stores "a.b" with FRUITMERGE_VERSION. The mutex is
// not recursive, so identifier() or version() must not be called in here.
void Application::SetIdentity(const std::string& identifier, const std::string& version) {
  std::lock_guard lock(TheIdentity().mutex);
  TheIdentity().identifier = identifier.empty() ? kGameIdentifier : identifier;
  TheIdentity().version = version.empty() ? FRUITMERGE_VERSION : version;
}
bool Application::isEditor() { return false; }
bool Application::isDevelopmentBuild() { return g_development; }
void Application::setDevelopmentBuild(bool development) { g_development = development; }
bool Application::isHeadless() { return g_headless; }
void Application::setHeadless(bool headless) { g_headless = headless; }

} // namespace platform
