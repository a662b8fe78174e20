/*
 * Keeps the app's process-wide settings in globals behind static accessors, so a change is seen by
 * the next caller that asks. Identifier, version and the editor flag are fixed at build time.
 */
#include "platform/engine/Application.h"

namespace platform {
namespace {
int g_targetFrameRate = -1;
#ifdef NDEBUG
// Only the starting value depends on NDEBUG; setDevelopmentBuild can change it while running.
bool g_development = false;
#else
bool g_development = true;
#endif
bool g_headless = false;
} // namespace

int Application::targetFrameRate() { return g_targetFrameRate; }
void Application::setTargetFrameRate(int fps) { g_targetFrameRate = fps; }
std::string Application::identifier() { return "com.tulvex.fruitmerge"; }
std::string Application::version() { return FRUITMERGE_VERSION; }
bool Application::isEditor() { return false; }
bool Application::isDevelopmentBuild() { return g_development; }
void Application::setDevelopmentBuild(bool development) { g_development = development; }
bool Application::isHeadless() { return g_headless; }
void Application::setHeadless(bool headless) { g_headless = headless; }

} // namespace platform
