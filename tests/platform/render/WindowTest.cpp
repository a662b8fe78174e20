#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/render/Window.h"

using namespace platform;

namespace {

// Sets an environment variable, or clears it, for the test's length.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(WindowTest, ANamedDisplayThatDoesNotAnswerIsNoDisplay) {
  // SDL would otherwise fall back to its offscreen driver, and the app would draw for no one
  // instead of running headless.
  ScopedEnv display("DISPLAY", ":9999");
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
  // Without a session bus, SDL's start has libdbus try to launch one, which leaks a little.
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  EXPECT_FALSE(Window::DisplayAvailable());
}

} // namespace
