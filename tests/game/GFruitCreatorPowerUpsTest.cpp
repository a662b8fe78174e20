/*
 * Plays the hammer and the ladder through the real scene, with taps on the buttons and frames run
 * in between. A hammer is armed by its button and spent by the next tap on a fruit, so the tests
 * follow the armed flag, the stock, the button's tint and the waiting fruit together. A ladder
 * acts at once but finishes over several seconds, so its tests step the clock and look at the
 * death zone on both sides of each change. Stocks and score live in GameManager and are set there
 * directly when a test needs a certain value.
 */
#include <gtest/gtest.h>

#include "game/CheckBoxColor.h"
#include "game/DeathZone.h"
#include "game/GBowl.h"
#include "game/GFruit.h"
#include "game/GFruitCreator.h"
#include "game/GameManager.h"
#include "game/GameUI.h"
#include "game/SpriteIndex.h"
#include "platform/physics2d/Rigidbody2D.h"
#include "platform/render/Screen.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "scenes/GameSceneValues.h"
#include "support/GameSceneFixture.h"

namespace {

using game::GameManager;
using game::GFruit;
using platform::Ref;
using platform::Vector2;
using testsupport::GameSceneFixture;
namespace v = scenes::game_values;

// The fruit at the dropper hangs on a kinematic body, so gravity leaves it alone until it is
// thrown.
bool Waiting(const GFruit& fruit) {
  return fruit.gameObject().GetComponent<platform::Rigidbody2D>()->isKinematic();
}

// Starts each test with a round under way, one fruit waiting at the dropper and a fruit of kind
// four at rest in the bowl as the hammer's target.
class HammerTest : public testing::Test {
protected:
  HammerTest() {
    f.StartRound();
    waiting = f.dropper().nextGFruit;
    const platform::GameObject& floor = *f.bowl().floor;
    const float floorTop = floor.transform().position().y + 0.6f * floor.transform().localScale().y;
    target = platform::RefTo(&f.DropFruit(4, {2, floorTop + 0.6f}));
    // Lets the target settle, so that its position, read later for a tap, no longer changes.
    f.Seconds(1);
    // A score other than zero shows whether a smash adds to it or resets it.
    GameManager::Score(5);
  }

  // Takes screen pixels, not world units. Press and release come without a frame between them, and
  // the one frame after lets the game act on the tap.
  void Tap(Vector2 screen) {
    f.Press(screen);
    f.Release(screen);
    f.Frames(1);
  }
  game::CheckBoxColor& toggle() { return *f.ui().inGameUI->_hammerCheck; }
  platform::Color tint() { return toggle().image->color; }

  // Declared before the two references, so it is destroyed after them.
  GameSceneFixture f;
  Ref<GFruit> waiting;
  // Tests false once the fruit is destroyed, which a plain pointer could not tell.
  Ref<GFruit> target;
};

TEST_F(HammerTest, ATapOnAFruitSmashesItAndUsesOneHammer) {
  f.TapObject("HammerButton");
  EXPECT_TRUE(GameManager::HammerSelected());
  EXPECT_TRUE(toggle().isInable());
  EXPECT_EQ(tint(), toggle().inableSpt);

  // The position is read before the tap, while the fruit still exists.
  Tap(f.ToScreen(target->transform().position().xy()));
  EXPECT_FALSE(target);
  platform::GameObject* splash = f.engine().Find("Splash(Clone)");
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->GetComponent<platform::SpriteRenderer>()->sprite,
            game::SpriteIndex::GetSplashOfNumber(4));
  EXPECT_EQ(GameManager::HammerCount(), v::kStartingHammers - 1);
  EXPECT_EQ(f.ui().inGameUI->_hammerCount->text(), std::to_string(v::kStartingHammers - 1));
  // Unlike a merge, a smash scores nothing.
  EXPECT_EQ(GameManager::Score(), 5);
  EXPECT_FALSE(GameManager::HammerSelected());
  EXPECT_EQ(tint(), toggle().disableSpt);
  // The tap went to the hammer, not to the waiting fruit; the next one aims and drops again.
  ASSERT_EQ(f.dropper().nextGFruit, waiting);
  EXPECT_TRUE(Waiting(*waiting));
  // With the hammer disarmed, a tap on an ordinary spot reaches the dropper, which lets go of its
  // fruit and has no next one yet.
  Tap({300, 900});
  EXPECT_FALSE(f.dropper().nextGFruit);
}

// The tap is still taken by the hammer: it disarms, the stock stays, and the waiting fruit is not
// dropped.
TEST_F(HammerTest, ATapOnNothingDisarmsTheHammerWithoutUsingIt) {
  f.TapObject("HammerButton");
  Tap({540, 1100});
  EXPECT_FALSE(GameManager::HammerSelected());
  EXPECT_EQ(GameManager::HammerCount(), v::kStartingHammers);
  EXPECT_TRUE(target);
  EXPECT_EQ(f.dropper().nextGFruit, waiting);
  EXPECT_TRUE(Waiting(*waiting));
}

TEST_F(HammerTest, ADragLeavesTheHammerArmedAndDropsNothing) {
  f.TapObject("HammerButton");
  const Vector2 onFruit = f.ToScreen(target->transform().position().xy());
  // The press lands on the target itself, so only the movement before the release, about 360
  // pixels, keeps this from being a smash.
  f.Press(onFruit);
  f.Frames(2);
  f.Move(onFruit + Vector2{200, 300});
  f.Frames(2);
  f.Release(onFruit + Vector2{200, 300});
  f.Frames(2);
  EXPECT_TRUE(GameManager::HammerSelected());
  EXPECT_TRUE(target);
  EXPECT_EQ(GameManager::HammerCount(), v::kStartingHammers);
  EXPECT_EQ(f.dropper().nextGFruit, waiting);
  // The hammer button again disarms it, still without using one.
  f.TapObject("HammerButton");
  EXPECT_FALSE(GameManager::HammerSelected());
  EXPECT_EQ(GameManager::HammerCount(), v::kStartingHammers);
}

TEST_F(HammerTest, WithNoHammerLeftTheButtonDoesNotArmAndTapsKeepDropping) {
  GameManager::HammerCount(0);
  EXPECT_EQ(f.ui().inGameUI->_hammerCount->text(), "0");
  f.TapObject("HammerButton");
  EXPECT_FALSE(GameManager::HammerSelected());
  EXPECT_EQ(tint(), toggle().disableSpt);
  // Called directly, past the button, to show that the creator checks the stock itself.
  game::GFruitCreator::HammerFruit(*target); // nothing to smash it with
  // Gives a destruction put off to the end of the frame time to show.
  f.Frames(1);
  EXPECT_TRUE(target);
  Tap(f.ToScreen(target->transform().position().xy()));
  EXPECT_TRUE(target);
  EXPECT_FALSE(f.dropper().nextGFruit); // the tap dropped the waiting fruit
}

class LadderTest : public testing::Test {
protected:
  float ZoneY() { return f.zone().transform().position().y; }
  // Find gives null while the zone is hidden, though the fixture still reaches it, so ZoneY works
  // either way.
  bool ZoneShown() { return f.engine().Find("DeathZone") != nullptr; }
  platform::Animator& line() { return *f.zone().lineZone->GetComponent<platform::Animator>(); }
  GameSceneFixture f;
};

TEST_F(LadderTest, RaisesTheZoneToNinetyFivePercentForTheRound) {
  f.StartRound();
  const game::GBowl& bowl = f.bowl();
  EXPECT_NEAR(ZoneY(), bowl.headBowl().y, 1e-5);
  EXPECT_NEAR(bowl.headBowlx2().y, bowl._Left_down.y + 0.95f * bowl.height(), 1e-4);
  ASSERT_TRUE(f.engine().Find("LadderMarker"));
  f.TapObject("LadderButton");
  EXPECT_TRUE(GameManager::LadderSelected());
  EXPECT_FALSE(f.engine().Find("LadderMarker"));
  EXPECT_TRUE(ZoneShown());
  EXPECT_TRUE(line().GetBool("update"));
  // The zone stays put while its line animates and jumps between 1.6 and 1.7 seconds after the
  // tap.
  f.Seconds(1.6f);
  EXPECT_NEAR(ZoneY(), bowl.headBowl().y, 1e-5);
  f.Seconds(0.1f);
  EXPECT_NEAR(ZoneY(), bowl.headBowlx2().y, 1e-5);
  EXPECT_FALSE(line().GetBool("update"));
  // Shown whatever the fruits until the danger check is back, 1.66 s later and 1 s after that.
  f.Seconds(2.5f);
  // About 4.2 seconds after the tap. The zone is due to hide at 1.66 + 1.66 + 1 = 4.32, inside the
  // half second allowed below.
  EXPECT_TRUE(ZoneShown());
  ASSERT_TRUE(f.RunUntil([&] { return !ZoneShown(); }, 0.5f));
  EXPECT_EQ(GameManager::LadderCount(), v::kStartingLadders - 1);

  // A new screen size keeps the zone where the ladder put it, at the new screen's raised height.
  platform::Screen::SetSize(1080, 2000);
  f.Frames(1);
  // A refit without a ladder puts the zone at headBowl, so this fails if the resize forgets that
  // the zone was raised.
  EXPECT_NEAR(ZoneY(), bowl.headBowlx2().y, 1e-5);
  EXPECT_NEAR(bowl.headBowlx2().y, bowl._Left_down.y + 0.95f * bowl.height(), 1e-4);
}

TEST_F(LadderTest, WithoutLaddersTheButtonDoesNothing) {
  f.StartRound();
  GameManager::LadderCount(0);
  f.TapObject("LadderButton");
  // Longer than the 1.7 seconds a real ladder needs, so a late rise would be caught too.
  f.Seconds(2);
  EXPECT_FALSE(GameManager::LadderSelected());
  EXPECT_TRUE(f.engine().Find("LadderMarker"));
  EXPECT_FALSE(ZoneShown());
  EXPECT_NEAR(ZoneY(), f.bowl().headBowl().y, 1e-5);
}

} // namespace
