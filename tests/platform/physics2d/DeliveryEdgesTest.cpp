#include <map>
#include <optional>
#include <string>
#include <vector>

#include "PhysicsTestScene.h"

namespace physicstest {
namespace {

using DeliveryEdges = PhysicsScene;

// Checks that each pair a recorder heard of went enter, stays at each following step, exit, and
// so on: no stay before the enter or after the exit, none in the step of the enter.
void ExpectWellFormed(const Recorder& r, const std::string& self) {
  struct State {
    bool touching = false;
    long lastStep = -1;
  };
  std::map<std::string, State> pairs;
  for (const Seen& s : r.seen) {
    if (s.hook.rfind("trigger", 0) == 0) continue;
    State& p = pairs[s.other];
    const std::string where = self + " with " + s.other + " at step " + std::to_string(s.step);
    if (s.hook == "enter") {
      EXPECT_FALSE(p.touching) << "enter while touching: " << where;
      p.touching = true;
    } else if (s.hook == "stay") {
      EXPECT_TRUE(p.touching) << "stay while apart: " << where;
      EXPECT_EQ(s.step, p.lastStep + 1) << "stays not at each step: " << where;
    } else {
      EXPECT_TRUE(p.touching) << "exit while apart: " << where;
      p.touching = false;
    }
    p.lastStep = s.step;
  }
}

TEST_F(DeliveryEdges, OnlyTheDeclaredHooksAreCalled) {
  struct Counts : Component {
    ContactHooks hooks = ContactHooks::None;
    int enters = 0, stays = 0, exits = 0, triggerEnters = 0, triggerExits = 0;
    ContactHooks contactHooks() const override { return hooks; }
    void OnCollisionEnter2D(const Collision2D&) override { ++enters; }
    void OnCollisionStay2D(const Collision2D&) override { ++stays; }
    void OnCollisionExit2D(const Collision2D&) override { ++exits; }
    void OnTriggerEnter2D(Collider2D&) override { ++triggerEnters; }
    void OnTriggerExit2D(Collider2D&) override { ++triggerExits; }
  };
  Floor();
  GameObject& zone = engine.CreateObject("Zone");
  zone.transform().setPosition(Vector2{0, 0.5f});
  auto& box = zone.AddComponent<BoxCollider2D>();
  box.setSize({3, 1});
  box.setTrigger(true);
  GameObject& ball = Ball("Ball", {0, 0.5f});
  const ContactHooks table[] = {ContactHooks::None, ContactHooks::CollisionEnter,
                                ContactHooks::CollisionStay | ContactHooks::TriggerExit,
                                ContactHooks::All};
  std::vector<Counts*> counts;
  for (ContactHooks hooks : table) {
    auto& c = ball.AddComponent<Counts>();
    c.hooks = hooks;
    counts.push_back(&c);
  }
  Steps(5);
  ball.transform().setPosition(Vector2{6, 0.5f}); // out of the zone, still on the floor
  Steps(1);
  Engine::Current().DestroyImmediate(*ball.GetComponent<Collider2D>()); // off the floor
  for (size_t i = 0; i < counts.size(); ++i) {
    SCOPED_TRACE(i);
    const Counts& c = *counts[i];
    const ContactHooks h = table[i];
    EXPECT_EQ(c.enters, Has(h, ContactHooks::CollisionEnter) ? 1 : 0);
    EXPECT_EQ(c.stays, Has(h, ContactHooks::CollisionStay) ? 5 : 0);
    EXPECT_EQ(c.exits, Has(h, ContactHooks::CollisionExit) ? 1 : 0);
    EXPECT_EQ(c.triggerEnters, Has(h, ContactHooks::TriggerEnter) ? 1 : 0);
    EXPECT_EQ(c.triggerExits, Has(h, ContactHooks::TriggerExit) ? 1 : 0);
  }
}

TEST_F(DeliveryEdges, APairEndingAndAnotherBeginningInOneStep) {
  // The ball is carried from one ledge onto another between two steps: in the next step its
  // contact with the first ends and the one with the second begins.
  GameObject& left = Floor(0, 2, "Left");
  left.transform().setPosition(Vector2{-5, 0});
  GameObject& right = Floor(0, 2, "Right");
  right.transform().setPosition(Vector2{5, 0});
  GameObject& ball = Ball("Ball", {-5, 0.5f});
  auto& r = ball.AddComponent<Recorder>();
  Steps(10);
  ball.transform().setPosition(Vector2{5, 0.5f});
  Steps(1);
  const long moved = physics.stepCount();
  Steps(5);
  ASSERT_EQ(r.Of("exit", "Left").size(), 1u);
  ASSERT_EQ(r.Of("enter", "Right").size(), 1u);
  EXPECT_EQ(r.Of("exit", "Left")[0].step, moved);
  EXPECT_EQ(r.Of("enter", "Right")[0].step, moved);
  EXPECT_EQ(r.Of("stay", "Left").back().step, moved - 1);
  EXPECT_EQ(r.Of("stay", "Right").front().step, moved + 1);
  // The new pair's points are its own, not the ended one's.
  EXPECT_NEAR(r.Of("enter", "Right")[0].firstPoint.x, 5, 0.05f);
  EXPECT_NEAR(r.Of("stay", "Right").back().firstPoint.x, 5, 0.05f);
  ExpectWellFormed(r, "Ball");
}

TEST_F(DeliveryEdges, AChainPairRollingAcrossSegmentsStaysOnePair) {
  // A ball rolling down a chain of short segments touches through one contact after another.
  GameObject& slope = engine.CreateObject("Slope");
  std::vector<Vector2> points;
  for (int i = 0; i <= 20; ++i) points.push_back({-6.0f + i * 0.6f, 3.0f - i * 0.15f});
  slope.AddComponent<EdgeCollider2D>().setPoints(points);
  GameObject& ball = Ball("Ball", {-5.4f, 3.4f}, 0.25f);
  auto& r = ball.AddComponent<Recorder>();
  Frames(150);
  ASSERT_FALSE(r.Of("stay", "Slope").empty());
  EXPECT_GT(ball.transform().position().x, -3.0f); // it did roll over several segments
  ExpectWellFormed(r, "Ball");
}

TEST_F(DeliveryEdges, AStayKeptPastTheEndOfItsPairReadsNoPoints) {
  // A stay callback keeps its collision and ends the pair; the pair's exit then reads the kept
  // copy, whose record has been given up by then.
  struct Keeper : Recorder {
    std::optional<Collision2D> kept;
    bool readAfterEnd = false;
    ContactPoint2D read{{9, 9}, {9, 9}, 9};
    void OnCollisionStay2D(const Collision2D& c) override {
      Recorder::OnCollisionStay2D(c);
      if (kept || c.gameObject().name != "Other") return;
      kept = c;
      Engine::Current().DestroyImmediate(c.gameObject());
    }
    void OnCollisionExit2D(const Collision2D& c) override {
      Recorder::OnCollisionExit2D(c);
      if (!kept || readAfterEnd) return;
      readAfterEnd = true;
      ASSERT_GT(kept->contactCount, 0);
      read = kept->GetContact(0);
    }
  };
  Floor();
  GameObject& ball = Ball("Ball", {0, 0.5f});
  auto& keeper = ball.AddComponent<Keeper>();
  Ball("Other", {0.99f, 0.5f});
  Steps(5);
  ASSERT_TRUE(keeper.readAfterEnd);
  EXPECT_EQ(keeper.read.point, Vector2{});
  EXPECT_EQ(keeper.read.normal, Vector2{});
  EXPECT_EQ(keeper.read.separation, 0);
  EXPECT_EQ(keeper.Of("exit", "Other").size(), 1u);
}

TEST_F(DeliveryEdges, ABodyDestroyedInsideACallbackEndsEachOfItsPairsOnce) {
  // The middle ball of a row touches the floor and both neighbours; it is destroyed from the
  // first stay it hears, with the stays of its other pairs still due behind that one.
  struct SelfDestroyer : Recorder {
    long destroyedAt = -1;
    void OnCollisionStay2D(const Collision2D& c) override {
      Recorder::OnCollisionStay2D(c);
      if (destroyedAt >= 0 || Engine::Current().GetModule<Physics2DModule>()->stepCount() < 5)
        return;
      destroyedAt = Engine::Current().GetModule<Physics2DModule>()->stepCount();
      Engine::Current().DestroyImmediate(gameObject());
    }
  };
  Floor();
  GameObject& middle = Ball("Middle", {0, 0.5f});
  auto& destroyer = middle.AddComponent<SelfDestroyer>();
  std::shared_ptr<Object> keep[] = {middle.shared_from_this(), destroyer.shared_from_this()};
  auto& left = Ball("Left", {-0.99f, 0.5f}).AddComponent<Recorder>();
  auto& right = Ball("Right", {0.99f, 0.5f}).AddComponent<Recorder>();
  auto& floorRecorder = engine.objects().front()->AddComponent<Recorder>();
  Steps(10);
  ASSERT_EQ(destroyer.destroyedAt, 5);
  for (Recorder* r : {&left, &right, &floorRecorder}) {
    const auto exits = r->Of("exit", "Middle");
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].step, 5);
    for (const Seen& s : r->seen)
      if (s.other == "Middle") {
        EXPECT_LE(s.step, 5) << s.hook;
      }
    ExpectWellFormed(*r, "neighbour");
  }
  // The other pairs go on.
  EXPECT_EQ(left.Of("stay", "Floor").back().step, 10);
  EXPECT_EQ(right.Of("stay", "Floor").back().step, 10);
  EXPECT_FALSE(log.Contains("Exception"));
}

} // namespace
} // namespace physicstest
