/*
 * Checks what the typed calls of the event sender put into the event queue: the type, and the
 * value as exact JSON text. Many values come from the statistics, so the tests first bring these
 * into a known state with a statistics file, started levels and frames of fixed length, then send
 * one event and read it back from the store. Calls that the statistics refuse must throw and leave
 * the queue as it was.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tulvex/GameEvent/KitTestScene.h"
#include "platform/json/JsonValue.h"

using platform::JsonValue;
using tulvex::LogLevel;

namespace {

// Frames of a quarter second: every time below is exact, and the frame rate reads 4.
constexpr float kFrame = 0.25f;

class GameEventSenderCatalogueTest : public ::testing::Test, protected kittest::KitScene {
protected:
  void SetUp() override {
    Build();
    graph->Init(LogLevel::Release, 0); // no critical frame-rate reports in the way
  }
  // The one event that `send` queued.
  kittest::SentEvent Sent(const std::function<void()>& send) {
    // The store also holds earlier events, so the new one is found by comparing the count and
    // taking the last.
    const size_t before = kittest::StoredEvents().size();
    send();
    const auto events = kittest::StoredEvents();
    EXPECT_EQ(events.size(), before + 1);
    return events.empty() ? kittest::SentEvent{} : events.back();
  }
};

TEST_F(GameEventSenderCatalogueTest, EveryTypedEventWritesItsKeysInOrderWithTheirTypes) {
  // Stored statistics of earlier runs, then a level played through.
  engine.emplace();
  // The file is written before the scene is built anew, so that this run continues from its
  // totals: 3 games played and 312.5 s of app time.
  kittest::WriteStatsFile({{"played_games", 3},
                           {"total_app_time", 312.5f},
                           {"total_played_time", 200.0f},
                           {"total_nb_obstacle", 7},
                           {"total_nb_bonus", 2},
                           {"total_soft_currency", 100}});
  Build();
  graph->Init(LogLevel::Release, 0);

  // The steps share one running game and depend on their order; moving one changes the times and
  // totals in those after it. `send` runs its frames first, so the event already reports the new
  // time.
  struct Step {
    std::function<void()> send;
    const char* type;
    const char* value;
  };
  JsonValue detail = JsonValue::Object();
  detail.Add("where", "left");
  detail.Add("n", 2);
  // A float has to come out as 0.1, not with the extra digits it gets when widened to double
  // (0.10000000149...).
  detail.Add("share", 0.1f);
  // App time grows by 0.25 s a frame: 312.5, then 313.5 after four frames, 314.0 after two more,
  // 314.25 and 314.5. The level runs for three of those frames, so level time ends at 0.75 and
  // played time at 200.75; the frame after the level adds to app time only. The totals grow when
  // the level ends: 7 + 3 obstacles and 2 + 1 bonuses.
  const Step steps[] = {
      {[&] { sender->SendApplicationStartEvent(1); }, "application_start",
       R"({"max_level_app":1,"played_games":3,"total_app_time":312.5,"total_played_time":200.0})"},
      {[&] {
         Frames(4, kFrame);
         sender->SendStartLevelEvent(4, 10, 5);
       },
       "start_level",
       R"({"levelId":4,"level_max_obstacle":10,"level_max_bonus":5,"total_soft_currency":100,)"
       R"("fps":4,"played_games":4,"total_app_time":313.5,"total_played_time":200.0,)"
       R"("total_nb_obstacle":7,"total_nb_bonus":2})"},
      {[&] {
         Frames(2, kFrame);
         stats().AddObstacle(3);
         stats().AddBonus(1);
         sender->SendLevelScoreChangeEvent(4, 120);
       },
       "level_score_change",
       R"({"levelId":4,"level_score":120,"level_obstacle":3,"level_bonus":1,)"
       R"("total_soft_currency":100,"fps":4,"total_app_time":314.0,"level_time":0.5})"},
      {[&] { sender->SendLevelProgressChangeEvent(4, 1); }, "level_progress_change",
       R"({"levelId":4,"level_progress":1.0,"level_obstacle":3,"level_bonus":1,)"
       R"("total_soft_currency":100,"fps":4,"total_app_time":314.0,"level_time":0.5})"},
      {[&] { sender->SendPerfectActionEvent(4, "combo"); }, "perfect_action",
       R"({"levelId":4,"level_progress":1.0,"level_score":120,"total_soft_currency":100,)"
       R"("action":"combo","fps":4,"level_time":0.5})"},
      {[&] { sender->SendPerfectActionEvent(4, std::nullopt); }, "perfect_action",
       R"({"levelId":4,"level_progress":1.0,"level_score":120,"total_soft_currency":100,)"
       R"("action":null,"fps":4,"level_time":0.5})"},
      {[&] { sender->SendCriticalFramerateEvent(); }, "critical_framerate",
       R"({"levelId":4,"level_time":0.5,"fps":4})"},
      {[&] { sender->SendGenericActionEvent(4, "tap", JsonValue()); }, "generic_action",
       R"({"levelId":4,"action":"tap","level_time":0.5})"},
      {[&] { sender->SendGenericActionEvent(4, "tap", detail); }, "generic_action",
       R"({"levelId":4,"action":"tap","level_time":0.5,"value":{"where":"left","n":2,"share":0.1}})"},
      {[&] {
         Frames(1, kFrame);
         sender->SendEndLevelEvent(4, false);
       },
       "end_level",
       R"({"levelId":4,"win":false,"level_progress":1.0,"level_score":120,"level_obstacle":3,)"
       R"("level_bonus":1,"total_soft_currency":100,"fps":4,"played_games":4,)"
       R"("total_app_time":314.25,"total_played_time":200.75,"level_time":0.75,)"
       R"("total_nb_obstacle":10,"total_nb_bonus":3})"},
      {[&] {
         Frames(1, kFrame);
         sender->SendFinishAllLevelsEvent();
       },
       "finish_game", R"({"played_games":4,"total_app_time":314.5,"total_played_time":200.75})"},
      {[&] { sender->SendEnterMenuEvent("Shop"); }, "enter_menu", R"({"menu_name":"Shop"})"},
      {[&] { sender->SendExitMenuEvent(std::nullopt); }, "exit_menu", R"({"menu_name":null})"},
      {[&] { sender->SendAdDisplayed(); }, "simulate_ad_display", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.type);
    const kittest::SentEvent sent = Sent(step.send);
    EXPECT_EQ(sent.type, step.type);
    // Compared as text and not as parsed JSON, so key order and number form count too: a progress
    // of 1 must be written as 1.0, the frame rate as 4.
    EXPECT_EQ(sent.value, step.value);
  }
}

TEST_F(GameEventSenderCatalogueTest, TheCurrencyOperationsSendEachOthersTypeOnPurpose) {
  // This call adds to the balance, while the send calls below take the new balance itself. Sending
  // 150 on 100 adds 50, and sending -20 on 150 takes away 170, so a balance may go below zero.
  stats().ChangeSoftCurrencyBalance(100);
  const auto soft = Sent([&] { sender->SendSoftCurrencyChangeEvent(150, "x"); });
  EXPECT_EQ(soft.type, "hard_currency_change");
  EXPECT_EQ(soft.value, R"({"old_value":100,"new_value":150,"reason":"x"})");
  EXPECT_EQ(stats().GetSoftCurrencyBalance(), 150) << "changed by the difference, 50";

  const auto hard = Sent([&] { sender->SendHardCurrencyChangeEvent(7, std::nullopt); });
  EXPECT_EQ(hard.type, "soft_currency_change");
  EXPECT_EQ(hard.value, R"({"old_value":0,"new_value":7,"reason":null})");
  EXPECT_EQ(stats().GetSoftCurrencyBalance(), 150) << "the hard currency has no statistics";

  const auto down = Sent([&] { sender->SendSoftCurrencyChangeEvent(-20, ""); });
  EXPECT_EQ(down.value, R"({"old_value":150,"new_value":-20,"reason":""})");
  EXPECT_EQ(stats().GetSoftCurrencyBalance(), -20);
}

TEST_F(GameEventSenderCatalogueTest, CriticalFramerateReportsTheLastStartedLevel) {
  EXPECT_EQ(Sent([&] { sender->SendCriticalFramerateEvent(); }).value,
            R"({"levelId":0,"level_time":0.0,"fps":0})")
      << "before any start level, and before any frame";

  // The level id changes from 0 to 4 here, and two frames of 0.25 s then give a level time of 0.5.
  sender->SendStartLevelEvent(4, 0, 0);
  Frames(2, kFrame);
  EXPECT_EQ(Sent([&] { sender->SendCriticalFramerateEvent(); }).value,
            R"({"levelId":4,"level_time":0.5,"fps":4})");

  // A refused start sends nothing and keeps the level id.
  EXPECT_THROW(sender->SendStartLevelEvent(9, 0, 0), std::runtime_error);
  EXPECT_EQ(kittest::CountStored("start_level"), 1);
  EXPECT_EQ(Sent([&] { sender->SendCriticalFramerateEvent(); }).value,
            R"({"levelId":4,"level_time":0.5,"fps":4})");

  sender->SendEndLevelEvent(4, true);
  EXPECT_EQ(Sent([&] { sender->SendCriticalFramerateEvent(); }).value,
            R"({"levelId":4,"level_time":0.5,"fps":4})")
      << "the level id outlives the level";
}

// The name holds two quotes and a backslash, each of which needs escaping. Parsing the value with
// a second JSON library shows that the escapes lead back to the same name.
TEST_F(GameEventSenderCatalogueTest, AMenuNameWithAQuoteReachesTheBackendIntact) {
  const std::string name = "Shop \"Deluxe\"\\1";
  const auto sent = Sent([&] { sender->SendEnterMenuEvent(name); });
  EXPECT_EQ(sent.value, R"({"menu_name":"Shop \"Deluxe\"\\1"})");
  EXPECT_EQ(nlohmann::json::parse(sent.value).at("menu_name").get<std::string>(), name);
}

// A text is refused with an exception. An empty object is still written as "value":{}, whereas a
// null value leaves the key out altogether.
TEST_F(GameEventSenderCatalogueTest, AGenericActionsValueMustBeAnObjectOrNull) {
  EXPECT_THROW(sender->SendGenericActionEvent(1, "a", JsonValue("text")), std::invalid_argument);
  JsonValue empty = JsonValue::Object();
  EXPECT_EQ(Sent([&] { sender->SendGenericActionEvent(2, std::nullopt, empty); }).value,
            R"({"levelId":2,"action":null,"level_time":0.0,"value":{}})");
}

// No level has been started, so each of these calls is refused by the statistics. The exception
// must come before anything is queued, or the backend would get an event without valid figures.
TEST_F(GameEventSenderCatalogueTest, AFailedStatisticsCallSendsNothing) {
  const auto before = kittest::StoredEvents().size();
  EXPECT_THROW(sender->SendEndLevelEvent(1, false), std::runtime_error) << "no level started";
  EXPECT_THROW(sender->SendLevelScoreChangeEvent(1, 5), std::runtime_error);
  EXPECT_THROW(sender->SendLevelProgressChangeEvent(1, 0.5f), std::runtime_error);
  EXPECT_EQ(kittest::StoredEvents().size(), before);
}

TEST_F(GameEventSenderCatalogueTest, TypedEventsWithStatisticsNeedTheManager) {
  // Takes away the manager that `SetUp` provided.
  sender->Init(nullptr);
  try {
    sender->SendApplicationStartEvent(1);
    // Reached only if the call did not throw; it ends the test at once.
    FAIL() << "sent without statistics";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "[GameEventSender] No statistics manager: ApplicationGraph::Init must "
                           "run before a typed event that reports statistics");
  }
  EXPECT_EQ(Sent([&] { sender->SendHardCurrencyChangeEvent(1, "r"); }).type, "soft_currency_change")
      << "events without statistics do not need it";
}

} // namespace
