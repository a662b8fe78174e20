// The round at its edges, through the real scene: the ladder across a resize, a round reset and
// the delays, and the danger zone while the last round's pile waits for the start delay to end.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "game/DeathZone.h"
#include "game/GBowl.h"
#include "game/GFMarge.h"
#include "game/GFruit.h"
#include "game/GFruitCreator.h"
#include "game/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/render/Screen.h"
#include "platform/ui/Text.h"
#include "scenes/GameSceneValues.h"
#include "scenes/GameValueTable.h"
#include "support/GameSceneFixture.h"

namespace {

using game::GameManager;
using testsupport::GameSceneFixture;
namespace v = scenes::game_values;

// Values for one case, restored after it.
class ValuesFor {
public:
  explicit ValuesFor(const std::vector<std::string>& assignments)
      : saved_(scenes::CurrentGameValues()) {
    for (const std::string& a : assignments) scenes::SetGameValue(scenes::CurrentGameValues(), a);
  }
  ~ValuesFor() { scenes::CurrentGameValues() = saved_; }

private:
  scenes::GameValues saved_;
};

float ZoneY(GameSceneFixture& f) { return f.zone().transform().position().y; }
bool ZoneShown(GameSceneFixture& f) { return f.engine().Find("DeathZone") != nullptr; }

void EndRoundToEndScreen(GameSceneFixture& f) {
  GameManager::GameStart(false);
  ASSERT_TRUE(
      f.RunUntil([&] { return f.engine().Find("RestartButton") != nullptr; }, v::kEndDelay + 1));
}

// The zone stays home and hidden over the empty bowl of a new round, for longer than a ladder
// takes (3.3 s) and the danger check's first second.
void ExpectZoneHomeAndHidden(GameSceneFixture& f) {
  for (int i = 0; i < 5 * 60; ++i) {
    f.Frames(1);
    ASSERT_NEAR(ZoneY(f), f.bowl().headBowl().y, 1e-5) << "frame " << i;
    ASSERT_FALSE(ZoneShown(f)) << "frame " << i;
  }
}

struct EdgeCase {
  const char* name;
  std::vector<std::string> values;
  std::function<void(GameSceneFixture&)> play;
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class RoundEdgesTest : public testing::TestWithParam<EdgeCase> {};

TEST_P(RoundEdgesTest, Holds) {
  ValuesFor values(GetParam().values);
  GameSceneFixture f;
  GetParam().play(f);
}

const EdgeCase kCases[] = {
    {"AResizeKeepsTheZoneWhereTheLadderPutIt",
     {},
     [](GameSceneFixture& f) {
       f.StartRound();
       f.TapObject("LadderButton");
       f.Seconds(3.5f);
       ASSERT_NEAR(ZoneY(f), f.bowl().headBowlx2().y, 1e-5);
       platform::Screen::SetSize(1080, 2100); // taller: a new bowl, the raise kept
       f.Frames(1);
       EXPECT_NEAR(ZoneY(f), f.bowl().headBowlx2().y, 1e-5);
       platform::Screen::SetSize(1920, 1080); // a turn of the phone
       f.Frames(1);
       EXPECT_NEAR(ZoneY(f), f.bowl().headBowlx2().y, 1e-5);
       // The next round starts with the zone at home again.
       EndRoundToEndScreen(f);
       f.StartRound();
       EXPECT_NEAR(ZoneY(f), f.bowl().headBowl().y, 1e-5);
     }},
    {"TwoLaddersKeepTheMarkerUntilTheLastAndTheResetEndsBoth",
     {"startingLadders=2"},
     [](GameSceneFixture& f) {
       f.StartRound();
       auto& marker = *f.engine().Find("LadderMarkerLabel")->GetComponent<platform::Text>();
       EXPECT_EQ(marker.text(), "2");
       f.TapObject("LadderButton");
       ASSERT_TRUE(f.engine().Find("LadderMarker")); // one left, still usable
       EXPECT_EQ(marker.text(), "1");
       f.Seconds(0.5f);
       f.TapObject("LadderButton");
       EXPECT_FALSE(f.engine().Find("LadderMarker"));
       EXPECT_EQ(GameManager::LadderCount(), 0);
       // The round ends and the next starts while both ladders are under way.
       EndRoundToEndScreen(f);
       f.TapObject("RestartButton");
       ASSERT_TRUE(f.RunUntil([&] { return GameManager::Playing(); }, v::kStartDelay + 1));
       ExpectZoneHomeAndHidden(f);
       EXPECT_TRUE(f.engine().Find("LadderMarker"));
       EXPECT_EQ(GameManager::LadderCount(), 2);
     }},
    {"ALadderInTheEndOrStartDelayDoesNothing",
     {},
     [](GameSceneFixture& f) {
       f.StartRound();
       GameManager::GameStart(false); // the round is over: the end delay runs
       f.Frames(2);
       f.TapObject("LadderButton");
       EXPECT_EQ(GameManager::LadderCount(), v::kStartingLadders);
       EXPECT_FALSE(ZoneShown(f));
       ASSERT_TRUE(f.RunUntil([&] { return f.engine().Find("RestartButton") != nullptr; },
                              v::kEndDelay + 1));
       f.TapObject("RestartButton"); // the start delay runs, the HUD is shown
       f.TapObject("LadderButton");
       EXPECT_EQ(GameManager::LadderCount(), v::kStartingLadders);
       ASSERT_TRUE(f.RunUntil([&] { return GameManager::Playing(); }, v::kStartDelay + 1));
       ExpectZoneHomeAndHidden(f);
       // A fruit dropped at once falls through the empty bowl untimed.
       EXPECT_TRUE(f.zone().gFruitInZone.empty());
     }},
    {"TheZoneTimesNothingInTheStartDelay",
     {"startDelay=4", "maxDuration=3"},
     [](GameSceneFixture& f) {
       // The last round's pile reaches into the zone.
       game::GFruit& fruit = f.MakeFruit(3, f.bowl().headBowl());
       fruit.gameObject().GetComponent<game::GFMarge>()->hasCollision = true;
       ASSERT_TRUE(f.RunUntil([&] { return ZoneShown(f); }, 2));
       f.zone().gFruitInZone.emplace_back(platform::RefTo(&fruit), 0.0f);
       f.TapObject("StartButton");
       ASSERT_TRUE(f.RunUntil([&] { return GameManager::Playing(); }, 5));
       EXPECT_EQ(f.log().Count("Ending Round"), 0);
       f.Seconds(2);
       EXPECT_TRUE(GameManager::Playing()); // the new round is on, not ended by the old pile
       EXPECT_EQ(f.log().Count("Ending Round"), 0);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, RoundEdgesTest, testing::ValuesIn(kCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

} // namespace
