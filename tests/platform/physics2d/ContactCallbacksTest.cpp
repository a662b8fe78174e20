/*
 * Checks which contact callbacks components receive, at which step and with what data, and what
 * those callbacks may do to the world. Recorders on both sides of a pair log each hook with its
 * step, the other object's name and the contact points, and the tests compare these logs with the
 * steps run. Many scenes start with a slight overlap so that the enter falls in the first step and
 * the later numbers can be derived from it. The second half removes, disables, moves or destroys
 * objects while a contact exists or while callbacks are being delivered; there, shared pointers
 * keep destroyed objects readable for the checks.
 */
#include <algorithm>
#include <functional>
#include <tuple>

#include "PhysicsTestScene.h"

namespace physicstest {
namespace {

using ContactCallbacks = PhysicsScene;

TEST_F(ContactCallbacks, RestingPairGetsStayAtEveryStepWhileAwakeAndNoneAsleep) {
  Floor();
  GameObject& a = Ball("A", {0, 0.5f});
  GameObject& b = Ball("B", {0.99f, 0.5f}); // overlapping a little: touching from the first step
  auto& ra = a.AddComponent<Recorder>();
  auto& rb = b.AddComponent<Recorder>();
  auto* bodyA = a.GetComponent<Rigidbody2D>();
  auto* bodyB = b.GetComponent<Rigidbody2D>();

  ASSERT_TRUE(FramesUntil([&] { return bodyA->IsSleeping() && bodyB->IsSleeping(); }));
  const long asleep = physics.stepCount(); // the step that put them to sleep
  // Long enough after falling asleep for stray stays to show up in the logs checked below.
  Steps(120);
  EXPECT_TRUE(bodyA->IsSleeping() && bodyB->IsSleeping());

  for (Recorder* r : {&ra, &rb}) {
    const std::string other = r == &ra ? "B" : "A";
    auto enters = r->Of("enter", other);
    ASSERT_EQ(enters.size(), 1u);
    // The step number is exact because the balls overlap by 0.01 when they are made, so no step is
    // spent on approaching.
    EXPECT_EQ(enters[0].step, 1);
    EXPECT_TRUE(r->Of("exit", other).empty());
    // The enter takes step 1 and the step that puts the pair to sleep reports nothing, which
    // leaves steps 2 to asleep - 1. Falling asleep at step 40 would give 38 stays.
    auto stays = r->Of("stay", other);
    // One stay at every step after the enter while they were awake, none once asleep.
    ASSERT_EQ(stays.size(), static_cast<size_t>(asleep - 2));
    // Entry i has to come from step i + 2. A gap or a doubled stay would shift the later entries,
    // even if the total came out right.
    for (size_t i = 0; i < stays.size(); ++i) EXPECT_EQ(stays[i].step, static_cast<long>(i) + 2);
    // Either ball may have stopped hearing about the floor earlier, so this checks only that no
    // floor stay is as late as the sleeping step.
    EXPECT_TRUE(r->Of("stay", "Floor").empty() || r->Of("stay", "Floor").back().step < asleep);
  }

  // The contact lies between the two, and each side's normal points away from the other.
  auto enterA = ra.Of("enter", "B")[0];
  ASSERT_GE(enterA.contactCount, 1);
  // Halfway between the centers at 0 and 0.99 is 0.495. A is on the left, so its normal points
  // along -x and B's along +x.
  EXPECT_NEAR(enterA.firstPoint.x, 0.495f, 0.02f);
  EXPECT_NEAR(enterA.firstPoint.y, 0.5f, 0.02f);
  EXPECT_NEAR(enterA.firstNormal.x, -1, 1e-3f);
  EXPECT_NEAR(rb.Of("enter", "A")[0].firstNormal.x, 1, 1e-3f);

  // Woken, the pair reports stays again from the next step on, with its points as before.
  ra.seen.clear();
  rb.seen.clear();
  // Only A is woken, yet B must report the pair as well, because the stay belongs to both sides.
  bodyA->WakeUp();
  Steps(1);
  for (Recorder* r : {&ra, &rb}) {
    const std::string other = r == &ra ? "B" : "A";
    ASSERT_EQ(r->Of("stay", other).size(), 1u) << other;
    EXPECT_EQ(r->Of("stay", other)[0].step, physics.stepCount());
    // The pair kept touching while it slept, so waking it is no new collision.
    EXPECT_TRUE(r->Of("enter", other).empty());
  }
  const Seen lastA = ra.Of("stay", "B").back();
  ASSERT_GE(lastA.contactCount, 1);
  EXPECT_NEAR(lastA.firstPoint.x, 0.495f, 0.02f);
  EXPECT_NEAR(lastA.firstNormal.x, -1, 1e-3f);
  EXPECT_NEAR(rb.Of("stay", "A").back().firstNormal.x, 1, 1e-3f);
}

TEST_F(ContactCallbacks, StayCountFollowsThePairUntilItSleeps) {
  Floor();
  // A tilted box lands on one corner, tips over onto its side and falls asleep there.
  GameObject& box = engine.CreateObject("Box");
  box.transform().setPosition(Vector2{0, 1.5f});
  box.transform().setRotation(30);
  box.AddComponent<Rigidbody2D>();
  box.AddComponent<BoxCollider2D>();
  auto& r = box.AddComponent<Recorder>();
  auto* body = box.GetComponent<Rigidbody2D>();
  ASSERT_TRUE(FramesUntil([&] { return body->IsSleeping(); }));
  // Taken right after the box fell asleep, so the thirty steps that follow must not add to it.
  const size_t heard = r.Of("stay", "Floor").size();
  Steps(30);

  auto stays = r.Of("stay", "Floor");
  EXPECT_EQ(stays.size(), heard) << "a sleeping body reports no stay";
  ASSERT_GE(stays.size(), 10u);
  // The box lands tilted, so at some step a single corner touches. Without such an entry the count
  // of 2 below would not show that the number follows the pair.
  EXPECT_TRUE(std::any_of(stays.begin(), stays.end(), [](const Seen& s) {
    return s.contactCount == 1;
  })) << "it never rested on a corner";
  // Looks at the last ten stays only, by when the box has stopped tipping and lies on two corners.
  // The assertion on the size above keeps the subtraction from wrapping around.
  for (size_t i = stays.size() - 10; i < stays.size(); ++i) {
    EXPECT_EQ(stays[i].contactCount, 2) << "lying on its side, at step " << stays[i].step;
    EXPECT_NEAR(stays[i].firstPoint.y, 0, 0.02f);
  }

  // Woken and lifted onto a corner again, it reports the new count, and lying again the old.
  box.transform().setPosition(Vector2{0, 1.5f});
  box.transform().setRotation(30);
  // Nothing has been stepped since the move, so the log now starts with the second landing.
  r.seen.clear();
  ASSERT_TRUE(FramesUntil([&] { return !r.Of("stay", "Floor").empty(); }));
  EXPECT_EQ(r.Of("stay", "Floor")[0].contactCount, 1);
  ASSERT_TRUE(FramesUntil([&] { return body->IsSleeping(); }));
  EXPECT_EQ(r.Of("stay", "Floor").back().contactCount, 2);
}

TEST_F(ContactCallbacks, CollisionGivesTheOtherSideAndThisSide) {
  Floor();
  // The center is 0.01 lower than at rest, so the ball touches the floor in the first step, the
  // only one this test runs.
  GameObject& ball = Ball("Ball", {0, 0.49f});
  // Copies what the callback was given so that it can be compared after the step. The pointers
  // start as null, so a callback that never came fails the checks on the floor and the ball.
  struct Check : Component {
    Collider2D* collider = nullptr;
    Collider2D* otherCollider = nullptr;
    Rigidbody2D* rigidbody = nullptr;
    Rigidbody2D* otherRigidbody = nullptr;
    GameObject* other = nullptr;
    // Tells the module which callbacks this component wants; here the enter is the one it
    // overrides.
    ContactHooks contactHooks() const override { return ContactHooks::CollisionEnter; }
    void OnCollisionEnter2D(const Collision2D& c) override {
      collider = c.collider;
      otherCollider = c.otherCollider;
      rigidbody = c.rigidbody;
      otherRigidbody = c.otherRigidbody;
      other = &c.gameObject();
      // Valid indexes end at contactCount - 1, so the count itself is the first one that must be
      // refused.
      EXPECT_THROW(c.GetContact(c.contactCount), std::invalid_argument);
    }
  };
  auto& check = ball.AddComponent<Check>();
  Steps(1);
  GameObject* floor = engine.Find("Floor");
  EXPECT_EQ(check.other, floor);
  // The naming is easy to mix up: collider and rigidbody belong to the object that was hit, while
  // otherCollider and otherRigidbody are those of the component's own object.
  EXPECT_EQ(check.collider, floor->GetComponent<Collider2D>());
  EXPECT_EQ(check.otherCollider, ball.GetComponent<Collider2D>());
  EXPECT_EQ(check.rigidbody, nullptr); // the floor is static
  EXPECT_EQ(check.otherRigidbody, ball.GetComponent<Rigidbody2D>());
}

TEST_F(ContactCallbacks, APairTouchingSeveralSegmentsOfAChainIsOneCollision) {
  GameObject& corner = engine.CreateObject("Corner");
  // The chain forms a wall at x = -1 and a floor at y = 0. The ball reaches to x = -1.002 and y =
  // 0, so it touches both segments from the start.
  corner.AddComponent<EdgeCollider2D>().setPoints({{-1, 2}, {-1, 0}, {2, 0}});
  GameObject& ball = Ball("Ball", {-0.502f, 0.5f});
  auto& r = ball.AddComponent<Recorder>();
  Steps(20); // still awake: a body sleeps after half a second at rest
  ASSERT_FALSE(ball.GetComponent<Rigidbody2D>()->IsSleeping());
  EXPECT_EQ(r.Of("enter", "Corner").size(), 1u);
  auto stays = r.Of("stay", "Corner");
  // With the enter in step 1 and a stay at each later step, twenty steps give 19. Counting by
  // segment would give about twice as many.
  ASSERT_EQ(stays.size(), static_cast<size_t>(physics.stepCount() - 1));
  EXPECT_EQ(stays.back().contactCount, 2); // wall and floor
  EXPECT_TRUE(r.Of("exit", "Corner").empty());
}

TEST_F(ContactCallbacks, TriggerReportsEnterAndLeaveButNoCollision) {
  Floor();
  GameObject& zone = engine.CreateObject("Zone");
  zone.transform().setPosition(Vector2{0, 5});
  auto& box = zone.AddComponent<BoxCollider2D>();
  // The zone is centered at height 5 and covers 4 to 6, so the ball dropped from 9 enters and
  // leaves it well above the floor.
  box.setSize({4, 2});
  box.setTrigger(true);
  auto& rz = zone.AddComponent<Recorder>();
  GameObject& ball = Ball("Ball", {0, 9});
  auto& rb = ball.AddComponent<Recorder>();

  ASSERT_TRUE(FramesUntil([&] { return !rz.Of("trigger-exit", "Ball").empty(); }));
  // The extra second lets the ball come to rest and would reveal a second enter or leave.
  Frames(60);
  for (auto* r : {&rz, &rb}) {
    const std::string other = r == &rz ? "Ball" : "Zone";
    EXPECT_EQ(r->Of("trigger-enter", other).size(), 1u);
    EXPECT_EQ(r->Of("trigger-exit", other).size(), 1u);
    EXPECT_LT(r->Of("trigger-enter", other)[0].step, r->Of("trigger-exit", other)[0].step);
    // The collision hooks must stay silent for this pair on both sides, since a trigger overlaps
    // without colliding.
    EXPECT_TRUE(r->Of("enter", other).empty());
    EXPECT_TRUE(r->Of("stay", other).empty());
  }
  EXPECT_NEAR(Y(ball), 0.5f, 0.02f); // it fell through the zone and rests on the floor
}

TEST_F(ContactCallbacks, TriggerShownAroundASleepingBodyReportsEnter) {
  Floor();
  GameObject& ball = Ball("Ball", {0, 0.5f});
  ASSERT_TRUE(FramesUntil([&] { return ball.GetComponent<Rigidbody2D>()->IsSleeping(); }));
  GameObject& zone = engine.CreateObject("Zone");
  // The zone is built while hidden, so it first appears around a ball that is already asleep.
  zone.SetActive(false);
  zone.transform().setPosition(Vector2{0, 0.5f});
  zone.AddComponent<BoxCollider2D>().setTrigger(true);
  auto& rz = zone.AddComponent<Recorder>();
  zone.SetActive(true);
  // Box2D updates a contact only if one of the bodies is awake and not static. A static zone
  // around a sleeping ball meets neither condition by itself, so this enter is a case of its own.
  Steps(1);
  EXPECT_EQ(rz.Of("trigger-enter", "Ball").size(), 1u);
}

// A body resting in a trigger; then something removes one side of the pair.
struct Removal {
  const char* name;
  // Removes one side of the pair in its own way. The two flags below are false just for the side
  // that is itself destroyed.
  std::function<void(GameObject& zone, GameObject& ball)> act;
  bool zoneHears; // the zone's components get the leave
  bool ballHears;
  friend void PrintTo(const Removal& r, std::ostream* os) { *os << r.name; }
};

class TriggerLeaveOnRemoval : public PhysicsScene, public ::testing::WithParamInterface<Removal> {};

TEST_P(TriggerLeaveOnRemoval, SendsLeaveToTheSideStillThere) {
  GameObject& zone = engine.CreateObject("Zone");
  auto& box = zone.AddComponent<BoxCollider2D>();
  // Zone and ball are both at the origin and the ball has no gravity, so it would stay inside for
  // good if nothing were removed.
  box.setSize({4, 4});
  box.setTrigger(true);
  // The zone's leave handler looks up the leaving object's fruit, as a danger zone does.
  struct Fruit : Component {};
  struct ZoneWatcher : Recorder {
    bool sawFruitOnLeaver = false;
    // Records the leave first and then asks the leaver for its fruit. The lookup has to work even
    // while the leaver is being destroyed, so the leave must be sent before its components are
    // gone.
    void OnTriggerExit2D(Collider2D& other) override {
      Recorder::OnTriggerExit2D(other);
      sawFruitOnLeaver = other.GetComponent<Fruit>() != nullptr;
    }
  };
  auto& rz = zone.AddComponent<ZoneWatcher>();
  // The fruit component comes first, so a dying object removes it before its physics parts.
  GameObject& ball = engine.CreateObject("Ball");
  ball.AddComponent<Fruit>();
  ball.AddComponent<Rigidbody2D>().setGravityScale(0);
  ball.AddComponent<CircleCollider2D>();
  auto& rb = ball.AddComponent<Recorder>();
  // Destroyed objects are freed at the end of a frame: keep them readable for the checks.
  std::shared_ptr<Object> keep[] = {zone.shared_from_this(), rz.shared_from_this(),
                                    ball.shared_from_this(), rb.shared_from_this()};
  Steps(2);
  ASSERT_EQ(rz.Of("trigger-enter", "Ball").size(), 1u);

  GetParam().act(zone, ball);
  // The leave comes from the removal itself, before any further step.
  EXPECT_EQ(rz.Of("trigger-exit", "Ball").size(), GetParam().zoneHears ? 1u : 0u);
  if (GetParam().zoneHears) {
    EXPECT_TRUE(rz.sawFruitOnLeaver);
  }
  // When the ball was destroyed, its own log is not checked.
  if (!ball.IsDestroyed()) {
    EXPECT_EQ(rb.Of("trigger-exit", "Zone").size(), GetParam().ballHears ? 1u : 0u);
  }
  // Further steps must not send the leave again once the removal has sent it.
  Steps(3);
  EXPECT_LE(rz.Of("trigger-exit", "Ball").size(), 1u);
  EXPECT_FALSE(log.Contains("Exception"));
}

INSTANTIATE_TEST_SUITE_P(
    Physics, TriggerLeaveOnRemoval,
    ::testing::Values(
        Removal{"BallDestroyed",
                [](GameObject&, GameObject& b) { Engine::Current().DestroyImmediate(b); }, true,
                false},
        Removal{"BallDestroyedAtEndOfFrame",
                [](GameObject&, GameObject& b) {
                  // Destroy only marks the object, so a frame has to end before the removal takes
                  // place.
                  Engine::Current().Destroy(b);
                  Engine::Current().Frame(1.0f / 60);
                },
                true, false},
        Removal{"BallColliderDisabled",
                [](GameObject&, GameObject& b) { b.GetComponent<Collider2D>()->setEnabled(false); },
                true, true},
        Removal{"BallColliderRemoved",
                [](GameObject&, GameObject& b) {
                  Engine::Current().DestroyImmediate(*b.GetComponent<Collider2D>());
                },
                true, true},
        Removal{"BallHidden", [](GameObject&, GameObject& b) { b.SetActive(false); }, true, true},
        Removal{"BallMadeStatic",
                [](GameObject&, GameObject& b) {
                  // Without its Rigidbody2D the ball becomes static, and Box2D keeps no contact
                  // between two static bodies. The overlap therefore ends although nothing has
                  // moved and both colliders are still enabled.
                  Engine::Current().DestroyImmediate(*b.GetComponent<Rigidbody2D>());
                },
                true, true},
        Removal{"ZoneColliderDisabled",
                [](GameObject& z, GameObject&) { z.GetComponent<Collider2D>()->setEnabled(false); },
                true, true},
        Removal{"ZoneHidden", [](GameObject& z, GameObject&) { z.SetActive(false); }, true, true},
        Removal{"ZoneDestroyed",
                [](GameObject& z, GameObject&) { Engine::Current().DestroyImmediate(z); }, false,
                true}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(ContactCallbacks, LeaveHandlerMayDestroyWhatIsBeingRemoved) {
  // The zone's leave handler destroys the leaver while its collider is being taken away, and
  // another one turns the zone off.
  struct Destroyer : Component {
    int leaves = 0;
    ContactHooks contactHooks() const override { return ContactHooks::TriggerExit; }
    void OnTriggerExit2D(Collider2D& other) override {
      ++leaves;
      if (other.gameObject().name == "Ball")
        Engine::Current().DestroyImmediate(other.gameObject());
      else
        gameObject().GetComponent<Collider2D>()->setEnabled(false);
    }
  };
  GameObject& zone = engine.CreateObject("Zone");
  auto& box = zone.AddComponent<BoxCollider2D>();
  box.setSize({6, 6});
  box.setTrigger(true);
  auto& destroyer = zone.AddComponent<Destroyer>();
  GameObject& ball = Ball("Ball", {0, 0});
  ball.GetComponent<Rigidbody2D>()->setGravityScale(0);
  // The balls are 1.5 apart and so do not touch each other, and both lie wholly within the zone,
  // which reaches 3 units to each side.
  GameObject& other = Ball("Other", {1.5f, 0});
  other.GetComponent<Rigidbody2D>()->setGravityScale(0);
  std::shared_ptr<Object> keep[] = {ball.shared_from_this()};
  Steps(2);

  // Removing the collider sends the leave, and its handler destroys the whole ball while this call
  // is still running. One leave must result, although the nested destruction takes away the same
  // collider.
  engine.DestroyImmediate(*ball.GetComponent<Collider2D>());
  EXPECT_TRUE(ball.IsDestroyed());
  EXPECT_EQ(destroyer.leaves, 1);
  engine.DestroyImmediate(*other.GetComponent<Rigidbody2D>()); // static now: leaves the zone
  // The second leave makes the handler disable the zone in the middle of the change. The count
  // stays at 2, so switching the zone off does not report the same pair again.
  EXPECT_EQ(destroyer.leaves, 2);
  EXPECT_FALSE(box.enabled());
  Steps(3);
  EXPECT_FALSE(log.Contains("Exception"));
}

TEST_F(ContactCallbacks, ExitHandlerMayDestroyABodyBeingMadeDynamic) {
  // Giving a static ledge a Rigidbody2D ends its contacts; the exit handler destroys the ledge
  // while the body is still being set up.
  struct Spiteful : Component {
    ContactHooks contactHooks() const override { return ContactHooks::CollisionExit; }
    void OnCollisionExit2D(const Collision2D& c) override {
      Engine::Current().DestroyImmediate(c.gameObject());
    }
  };
  GameObject& ledge = engine.CreateObject("Ledge");
  ledge.AddComponent<CircleCollider2D>();
  // The center is 0.01 nearer than one diameter above the ledge, so the two touch before the ledge
  // gets its Rigidbody2D.
  GameObject& ball = Ball("Ball", {0, 0.99f});
  ball.AddComponent<Spiteful>();
  std::shared_ptr<Object> keep[] = {ledge.shared_from_this()};
  Steps(2);
  // The ledge is already destroyed when this call returns, which is why its reference is not used
  // and the object is held by a shared pointer.
  ledge.AddComponent<Rigidbody2D>();
  EXPECT_TRUE(ledge.IsDestroyed());
  Steps(2);
  EXPECT_FALSE(log.Contains("Exception"));
}

TEST_F(ContactCallbacks, DisabledColliderGetsNoContacts) {
  Floor();
  GameObject& ball = Ball("Ball", {0, 2});
  ball.GetComponent<Collider2D>()->setEnabled(false);
  auto& r = ball.AddComponent<Recorder>();
  // Ninety frames are 1.5 s, in which the ball falls about 11 units, far past the floor at height
  // 0.
  Frames(90);
  EXPECT_TRUE(r.seen.empty());
  EXPECT_LT(Y(ball), -1) << "it fell through the floor";
  EXPECT_FALSE(ball.GetComponent<Collider2D>()->OverlapPoint(ball.transform().position().xy()));

  // Disabling a resting ball's collider ends its contact with the floor at once.
  GameObject& resting = Ball("Resting", {3, 0.5f});
  auto& rr = resting.AddComponent<Recorder>();
  // The floor gets its recorder before the resting ball has made a step, so its log covers that
  // contact from the start.
  auto& rf = engine.Find("Floor")->AddComponent<Recorder>();
  Steps(3);
  ASSERT_EQ(rr.Of("enter", "Floor").size(), 1u);
  resting.GetComponent<Collider2D>()->setEnabled(false);
  // No step is run in between: the exit must come from the setter itself, and to both sides.
  EXPECT_EQ(rr.Of("exit", "Floor").size(), 1u);
  EXPECT_EQ(rf.Of("exit", "Resting").size(), 1u);
  const size_t before = rr.seen.size();
  Frames(30);
  // Falling through the floor afterwards must add no entry to the log.
  EXPECT_EQ(rr.seen.size(), before);
  EXPECT_LT(Y(resting), 0);

  // Enabled again, it collides again.
  resting.transform().setPosition(Vector2{3, 0.5f});
  resting.GetComponent<Collider2D>()->setEnabled(true);
  Steps(1);
  EXPECT_EQ(rr.Of("enter", "Floor").size(), 2u);
}

// What a callback may do to the world while contacts are being delivered.
struct CallbackChange {
  const char* name;
  // Receives the object whose callback is running and the one it collided with, in that order.
  std::function<void(GameObject& self, GameObject& other)> act;
  friend void PrintTo(const CallbackChange& c, std::ostream* os) { *os << c.name; }
};

// The change comes from the first callback with the lower fruit, or from a later stay with a
// fruit (when the stays of the other resting pairs are due behind it).
class ChangesInsideCallbacks
    : public PhysicsScene,
      public ::testing::WithParamInterface<std::tuple<CallbackChange, bool>> {};

TEST_P(ChangesInsideCallbacks, AreSafe) {
  // Performs the change once, from an enter or from a later stay as the parameter says. It records
  // first, because the change may destroy the object that the recorder belongs to.
  struct Actor : Recorder {
    std::function<void(GameObject&, GameObject&)> act;
    bool onLaterStay = false;
    int acted = 0;
    void OnCollisionEnter2D(const Collision2D& c) override {
      Recorder::OnCollisionEnter2D(c);
      // The counter is raised only for a collision with the lower fruit and before the change
      // runs, so callbacks set off by the change itself do not repeat it.
      if (!onLaterStay && c.gameObject().name == "Lower" && acted++ == 0)
        act(gameObject(), c.gameObject());
    }
    void OnCollisionStay2D(const Collision2D& c) override {
      Recorder::OnCollisionStay2D(c);
      if (acted > 0) return;
      // The floor has no Rigidbody2D and is passed over here. Waiting for step 30, or 0.6 s, puts
      // the change among stays only, well after the landing.
      if (onLaterStay) {
        // Well after the enters, with whichever fruit this one touches then.
        if (!c.rigidbody || Engine::Current().GetModule<Physics2DModule>()->stepCount() < 30)
          return;
      } else if (c.gameObject().name != "Lower") {
        return;
      }
      // Counted before the change for the same reason as in the enter handler: it may lead to
      // further callbacks.
      ++acted;
      act(gameObject(), c.gameObject());
    }
  };
  Floor();
  // Several fruits in one heap so that more callbacks are queued behind the one that acts.
  GameObject& lower = Ball("Lower", {0, 0.5f});
  auto& rl = lower.AddComponent<Recorder>();
  // The distance to the lower fruit is about 0.991, so the two overlap from the start. The small
  // sideways offset lets the upper one roll off later and meet another fruit.
  GameObject& upper = Ball("Upper", {0.05f, 1.49f});
  auto& actor = upper.AddComponent<Actor>();
  actor.act = std::get<0>(GetParam()).act;
  actor.onLaterStay = std::get<1>(GetParam());
  // Left and right overlap the lower fruit by 0.01 each, which queues their callbacks in the same
  // step as the upper one's.
  Ball("Left", {-0.99f, 0.5f}).AddComponent<Recorder>();
  Ball("Right", {0.99f, 0.5f}).AddComponent<Recorder>();
  // Recorders check that nothing reports a destroyed object; keep them readable.
  std::shared_ptr<Object> keep[] = {lower.shared_from_this(), rl.shared_from_this(),
                                    upper.shared_from_this(), actor.shared_from_this()};

  // The outcome of the wait is not tested here; the check on the counter after the next sixty
  // frames catches a change that never happened.
  FramesUntil([&] { return actor.acted > 0; }, 120);
  Frames(60);
  EXPECT_GE(actor.acted, 1);
  EXPECT_FALSE(log.Contains("Exception"));
  // Whatever still collides keeps resting on the floor.
  for (auto& o : engine.objects()) {
    auto* c = o->GetComponent<Collider2D>();
    if (!o->IsDestroyed() && o->activeInHierarchy() && c && c->enabled() &&
        o->GetComponent<Rigidbody2D>()) {
      EXPECT_GT(Y(*o), 0.3f) << o->name;
    }
  }
}

// Ten changes combined with both values of the flag give twenty tests.
INSTANTIATE_TEST_SUITE_P(Physics, ChangesInsideCallbacks,
                         ::
                             testing::Combine(::testing::Values(
                                                  CallbackChange{"DestroyOtherAtEndOfFrame",
                                                                 [](GameObject&, GameObject& o) {
                                                                   Engine::Current().Destroy(o);
                                                                 }},
                                                  CallbackChange{
                                                      "DestroyOtherNow",
                                                      [](GameObject&, GameObject& o) {
                                                        Engine::Current().DestroyImmediate(o);
                                                      }},
                                                  CallbackChange{
                                                      "DestroySelfNow",
                                                      [](GameObject& s, GameObject&) {
                                                        Engine::Current().DestroyImmediate(s);
                                                      }},
                                                  CallbackChange{
                                                      "DestroyBoth",
                                                      [](GameObject& s, GameObject& o) {
                                                        // The object that owns the running callback goes
                                                        // last, so the handler returns into a component that
                                                        // has just been destroyed.
                                                        Engine::Current().DestroyImmediate(o);
                                                        Engine::Current().DestroyImmediate(s);
                                                      }},
                                                  CallbackChange{
                                                      "RemoveOwnColliderAndBody",
                                                      [](GameObject& s, GameObject&) {
                                                        // The collider goes first, so for a moment the
                                                        // object has a body without a shape, in the middle
                                                        // of its own callback.
                                                        Engine::Current().DestroyImmediate(
                                                            *s.GetComponent<Collider2D>());
                                                        Engine::Current().DestroyImmediate(
                                                            *s.GetComponent<Rigidbody2D>());
                                                      }},
                                                  CallbackChange{"DisableOtherCollider",
                                                                 [](GameObject&, GameObject& o) {
                                                                   o.GetComponent<Collider2D>()
                                                                       ->setEnabled(false);
                                                                 }},
                                                  CallbackChange{
                                                      "MakeOtherKinematicAndGrowIt",
                                                      [](GameObject&, GameObject& o) {
                                                        // Changes the body type and the shape of a fruit
                                                        // whose contacts may still be waiting for delivery.
                                                        o.GetComponent<Rigidbody2D>()->setKinematic(
                                                            true);
                                                        o.GetComponent<CircleCollider2D>()
                                                            ->setRadius(0.6f);
                                                      }},
                                                  CallbackChange{
                                                      "MakeANewFruit",
                                                      [](GameObject&, GameObject&) {
                                                        GameObject& n =
                                                            Engine::Current().CreateObject("New");
                                                        // Placed away from the heap but touching the floor,
                                                        // so the body added during delivery starts to
                                                        // collide on its own.
                                                        n.transform().setPosition(Vector2{4, 0.5f});
                                                        n.AddComponent<Rigidbody2D>();
                                                        n.AddComponent<CircleCollider2D>();
                                                        n.AddComponent<Recorder>();
                                                      }},
                                                  CallbackChange{"HideOther",
                                                                 [](GameObject&, GameObject& o) {
                                                                   o.SetActive(false);
                                                                 }},
                                                  CallbackChange{"MoveOther",
                                                                 [](GameObject&, GameObject& o) {
                                                                   // A lift of 0.2 is more than the overlap, so the
                                                                   // pair separates and the fruit has to land again.
                                                                   o.transform().setPosition(
                                                                       o.transform().position() +
                                                                       Vector3(0, 0.2f));
                                                                 }}),
                                              ::testing::Bool()),
                         [](const auto& tested) {
                           // Builds names such as "HideOther_FromAnEnter". GoogleTest requires
                           // them to be unique and to consist of letters, digits and underscores.
                           return std::string(std::get<0>(tested.param).name) +
                                  (std::get<1>(tested.param) ? "_FromALaterStay" : "_FromAnEnter");
                         });

TEST_F(ContactCallbacks, ExceptionInACallbackIsLoggedAndDeliveryGoesOn) {
  struct Thrower : Component {
    // Asks for the enter only, so the exception is raised on landing and not again at the stays.
    ContactHooks contactHooks() const override { return ContactHooks::CollisionEnter; }
    void OnCollisionEnter2D(const Collision2D&) override { throw std::runtime_error("bad hook"); }
  };
  Floor();
  GameObject& ball = Ball("Ball", {0, 0.5f});
  // The thrower is added ahead of the recorder, on the same object, so the recorder's log shows
  // whether delivery to it survived the exception.
  ball.AddComponent<Thrower>();
  auto& r = ball.AddComponent<Recorder>();
  Steps(3);
  EXPECT_TRUE(log.Contains("bad hook"));
  EXPECT_EQ(r.Of("enter", "Floor").size(), 1u);
  // The enter falls in step 1, so steps 2 and 3 each bring a stay.
  EXPECT_EQ(r.Of("stay", "Floor").size(), 2u);
}

} // namespace
} // namespace physicstest
