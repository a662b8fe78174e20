#include <gtest/gtest.h>

#include <functional>

#include "game/GameUI.h"
#include "game/HandeTouch.h"
#include "platform/render/Camera.h"
#include "support/GameSceneFixture.h"

namespace {

using platform::Vector2;
using testsupport::GameSceneFixture;

struct Flags {
  bool down, up, drag, click;
  bool operator==(const Flags&) const = default;
};

Flags Read(const game::HandeTouch& t) { return {t.down(), t.up(), t.drag(), t.click()}; }

// The flags as the frame ticks see them, in the frame that delivers the queued events.
Flags SeenInFrame(GameSceneFixture& f) {
  Flags seen{};
  f.InFrame([&] { seen = Read(f.touch()); });
  return seen;
}

TEST(HandeTouchTest, TurnsTapsAndDragsIntoFrameFlags) {
  GameSceneFixture f;
  f.ui().ShowInGame(); // the start screen keeps touches off the play area
  game::HandeTouch& touch = f.touch();
  // Before any event the point is the screen's corner.
  platform::Vector3 corner = platform::Camera::main()->ScreenToWorldPoint({0, 0, 0});
  EXPECT_EQ(touch.wordPoint(), corner.xy());

  const Vector2 a{300, 800}, b{700, 820};
  f.Press(a);
  EXPECT_EQ(SeenInFrame(f), (Flags{true, false, false, false}));
  f.Release(a);
  EXPECT_EQ(SeenInFrame(f), (Flags{false, true, false, true}));
  EXPECT_EQ(Read(touch), (Flags{false, false, false, false})); // one-frame pulses
  EXPECT_NEAR(touch.wordPoint().x, platform::Camera::main()->ScreenToWorldPoint({300, 800, 0}).x,
              1e-5);

  f.Press(a);
  f.Move(b);
  EXPECT_EQ(SeenInFrame(f), (Flags{true, false, true, false}));
  f.Release(b);
  EXPECT_EQ(SeenInFrame(f), (Flags{false, true, false, false}));

  // A press and release within one frame is a tap all the same.
  f.Press(b);
  f.Release(b);
  EXPECT_EQ(SeenInFrame(f), (Flags{false, true, false, true}));
  EXPECT_EQ(Read(touch), (Flags{false, false, false, false}));
}

} // namespace
