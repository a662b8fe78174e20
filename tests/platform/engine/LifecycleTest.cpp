/*
 * Drives the engine frame by frame and checks which component hooks run, in what order and in what
 * state. The test components write their calls to a shared list or count them; a test builds
 * objects, calls Engine::Frame with a fixed step and compares the result. GameObject::Create and
 * the free Destroy name no engine, so an Engine has to exist before they are called. The later
 * tests cover teardown by different routes, and what a change made inside Update means for the
 * rest of that frame.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Engine.h"
#include "support/LogCapture.h"

using namespace platform;

namespace {

// Shared by all Recorders, so calls from different objects land in one list in their true order,
// and the list outlives the components. EngineTest clears it before each test.
std::vector<std::string> g_calls;

class Recorder : public Component {
public:
  explicit Recorder(std::string tag) : tag_(std::move(tag)) {}
  void Awake() override { g_calls.push_back(tag_ + ".Awake"); }
  void OnEnable() override { g_calls.push_back(tag_ + ".OnEnable"); }
  void Start() override { g_calls.push_back(tag_ + ".Start"); }
  void Update() override {
    g_calls.push_back(tag_ + ".Update");
    // The flag is cleared before the new object is made, so this happens once. The new Recorder
    // starts with its own flag false and therefore spawns nothing in turn.
    if (spawnOnFirstUpdate_) {
      spawnOnFirstUpdate_ = false;
      GameObject::Create("late").AddComponent<Recorder>("late");
    }
  }
  void LateUpdate() override { g_calls.push_back(tag_ + ".LateUpdate"); }
  void OnDisable() override { g_calls.push_back(tag_ + ".OnDisable"); }
  void OnDestroy() override { g_calls.push_back(tag_ + ".OnDestroy"); }
  void OnApplicationPause(bool p) override { g_calls.push_back(tag_ + ".Pause" + (p ? "1" : "0")); }
  void OnApplicationQuit() override { g_calls.push_back(tag_ + ".Quit"); }
  bool spawnOnFirstUpdate_ = false;

private:
  std::string tag_;
};

class Thrower : public Component {
public:
  void Update() override { throw std::runtime_error("boom in tick"); }
};

class Counter : public Component {
public:
  int updates = 0;
  void Update() override { ++updates; }
};

// Ticks late only: its Update is the base one, which the frame loop learns to skip.
class LateOnly : public Component {
public:
  int lateUpdates = 0;
  void LateUpdate() override { ++lateUpdates; }
};

// The engine is a member, so each test starts with an empty scene and without frames already run.
class EngineTest : public ::testing::Test {
protected:
  void SetUp() override { g_calls.clear(); }
  Engine engine;
  testsupport::LogCapture log;
};

TEST_F(EngineTest, HooksRunInOrderForObjectsBuiltAtStartUpAndDuringAFrame) {
  engine.BeginBuild();
  auto& a = GameObject::Create("a");
  auto& rec = a.AddComponent<Recorder>("a");
  // Setting the flag after AddComponent is early enough, because it is not read until the first
  // Update.
  rec.spawnOnFirstUpdate_ = true;
  GameObject::Create("b").AddComponent<Recorder>("b");
  EXPECT_TRUE(g_calls.empty()) << "hooks wait for the build to close";
  engine.EndBuild();
  // Awake and OnEnable run as a pair for each component; it is not all Awakes first and then all
  // OnEnables.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));

  g_calls.clear();
  engine.Frame(1.0f / 60);
  // The object made during Update wakes at once and starts at the end of the frame, before it is
  // simulated or drawn; it ticks from the next frame on.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a.Start", "b.Start", "a.Update", "late.Awake",
                                               "late.OnEnable", "b.Update", "a.LateUpdate",
                                               "b.LateUpdate", "late.Start"}));
  g_calls.clear();
  engine.Frame(1.0f / 60);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a.Update", "b.Update", "late.Update",
                                               "a.LateUpdate", "b.LateUpdate", "late.LateUpdate"}));
}

TEST_F(EngineTest, HideShowAndAppEventsReachComponents) {
  auto& o = GameObject::Create("o");
  o.AddComponent<Recorder>("o");
  engine.Frame(1.0f / 60);
  g_calls.clear();
  o.SetActive(false);
  // The frame run while hidden must add nothing to the list: no Update or LateUpdate between
  // OnDisable and OnEnable. No frame follows the showing, which is why no Update is expected after
  // it either.
  engine.Frame(1.0f / 60);
  o.SetActive(true);
  engine.RaisePause(true);
  engine.RaisePause(false);
  engine.RaiseQuit();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"o.OnDisable", "o.OnEnable", "o.Pause1", "o.Pause0",
                                               "o.Quit"}));
  EXPECT_TRUE(engine.quitRequested());
}

TEST_F(EngineTest, DestroyTakesEffectAtTheEndOfTheFrameOrAfterTheDelay) {
  auto& now = GameObject::Create("now");
  auto& later = GameObject::Create("later");
  auto& comp = now.AddComponent<Counter>();
  Ref<GameObject> nowRef = now.ref();
  Ref<GameObject> laterRef = later.ref();
  Ref<Counter> compRef = RefTo(&comp);
  Destroy(now);
  EXPECT_TRUE(nowRef) << "still there until the end of the frame";
  Destroy(later, 0.5f);
  engine.Frame(1.0f / 60);
  EXPECT_FALSE(nowRef);
  EXPECT_FALSE(compRef) << "components go with their object";
  EXPECT_TRUE(laterRef);
  // With the frame above this makes 29 frames, 29/60 = 0.483 s, just short of the delay.
  for (int i = 0; i < 28; ++i) engine.Frame(1.0f / 60);
  EXPECT_TRUE(laterRef) << "0.483 s have passed";
  // 30 frames come to 0.5 s give or take float rounding, so a 31st, at 0.517 s, puts the delay
  // clearly behind.
  engine.Frame(1.0f / 60);
  engine.Frame(1.0f / 60);
  EXPECT_FALSE(laterRef);
  EXPECT_EQ(engine.objects().size(), 0u);
}

TEST_F(EngineTest, DestroyingOneComponentLeavesTheObject) {
  auto& o = GameObject::Create("o");
  auto& c = o.AddComponent<Counter>();
  o.AddComponent<Recorder>("r");
  Destroy(c);
  // The lookup skips the component as soon as Destroy is called, though it leaves the object's
  // component list no later than the end of the frame, as the size check below shows.
  EXPECT_EQ(o.GetComponent<Counter>(), nullptr) << "a component being removed is not found";
  engine.Frame(1.0f / 60);
  EXPECT_EQ(o.components().size(), 1u);
  EXPECT_NE(o.GetComponent<Recorder>(), nullptr);
}

TEST_F(EngineTest, AnExceptionInOneTickLeavesTheOthersRunning) {
  // The throwing object is made first, so its exception comes before the good one's turn in the
  // frame.
  GameObject::Create("bad").AddComponent<Thrower>();
  auto& good = GameObject::Create("good").AddComponent<Counter>();
  for (int i = 0; i < 3; ++i) engine.Frame(1.0f / 60);
  EXPECT_EQ(good.updates, 3);
  // One line per frame: the component that threw is not switched off but ticked again in the next
  // frame.
  EXPECT_EQ(log.Count("Exception in Update on 'bad': boom in tick"), 3);
}

TEST_F(EngineTest, FindObjectsOfTypeSeesOnlyActiveObjects) {
  auto& a = GameObject::Create("a");
  a.AddComponent<Counter>();
  auto& b = GameObject::Create("b");
  b.AddComponent<Counter>();
  b.SetActive(false);
  EXPECT_EQ(FindObjectsOfType<Counter>().size(), 1u);
}

TEST_F(EngineTest, ChildrenFollowTheirParentsActiveFlag) {
  auto& parent = GameObject::Create("p");
  auto& child = GameObject::Create("c");
  child.transform().SetParent(&parent);
  auto& counter = child.AddComponent<Counter>();
  // Only the parent's flag is changed. The child is held back through activeInHierarchy, and ticks
  // again once the parent is shown.
  parent.SetActive(false);
  engine.Frame(1.0f / 60);
  EXPECT_FALSE(child.activeInHierarchy());
  EXPECT_EQ(counter.updates, 0);
  parent.SetActive(true);
  engine.Frame(1.0f / 60);
  EXPECT_EQ(counter.updates, 1);
}

TEST_F(EngineTest, ScenesLoadByPathAndKeepObjectsMarkedToSurvive) {
  Engine::RegisterScene("Test/First", [] {
    auto& keep = GameObject::Create("keeper");
    DontDestroyOnLoad(keep);
    GameObject::Create("plain");
  });
  Engine::RegisterScene("Test/Second", [] { GameObject::Create("second"); });
  // Loading the second scene removes "plain" but carries "keeper" over, because its builder marked
  // it with DontDestroyOnLoad.
  engine.LoadScene("Test/First");
  engine.LoadScene("Test/Second");
  EXPECT_NE(engine.Find("keeper"), nullptr);
  EXPECT_EQ(engine.Find("plain"), nullptr);
  EXPECT_NE(engine.Find("second"), nullptr);
  EXPECT_EQ(engine.activeScene(), "Test/Second");
  try {
    engine.LoadScene("Nowhere/Scene");
    // FAIL() records the failure and returns from the test, so a load that does not throw cannot
    // pass unnoticed. The catch block then checks that the message names the path.
    FAIL() << "an unknown path must fail";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Nowhere/Scene"), std::string::npos);
  }
}

TEST_F(EngineTest, PrefabsBuildFreshObjectsWithFieldsSetBeforeAwake) {
  struct Probe : Component {
    int value = 0;
    // The start value -1 tells an Awake that did not run from one that ran too early, which would
    // have stored 0.
    int seenInAwake = -1;
    void Awake() override { seenInAwake = value; }
  };
  // The value is set after AddComponent has returned and Awake still sees 7, so Instantiate must
  // hold the hooks back until the builder is done.
  Prefab prefab{"Thing", [](GameObject& o) { o.AddComponent<Probe>().value = 7; }};
  auto& made = Instantiate(prefab, {1, 2, 3});
  EXPECT_EQ(made.name, "Thing(Clone)");
  EXPECT_EQ(made.transform().position(), (Vector3{1, 2, 3}));
  EXPECT_EQ(made.GetComponent<Probe>()->seenInAwake, 7);
}

} // namespace

namespace {

// Writes down each teardown hook with how the component reads to itself at that moment.
class SelfWatcher : public Component {
public:
  // Must be set before the component is disabled or destroyed, since both hooks write through it
  // without a check.
  std::vector<std::string>* out = nullptr;
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }

private:
  // Gives entries such as "OnDisable live ref": the hook, then IsDestroyed(), then whether a Ref
  // made at that moment still resolves.
  void Note(const char* hook) {
    out->push_back(std::string(hook) + (IsDestroyed() ? " destroyed" : " live") +
                   (RefTo(this).get() ? " ref" : " no-ref"));
  }
};

struct TeardownWay {
  const char* name;
  // A plain function pointer is enough, because the lambdas below capture nothing and convert to
  // it.
  void (*destroy)(Engine&, Component&);
};

class TeardownPaths : public ::testing::TestWithParam<TeardownWay> {
protected:
  Engine engine;
  testsupport::LogCapture log;
};

} // namespace

TEST_P(TeardownPaths, AComponentSeesTheSameHooksInTheSameStateHoweverItGoes) {
  std::vector<std::string> seen;
  GameObject& o = engine.CreateObject("o");
  auto& w = o.AddComponent<SelfWatcher>();
  w.out = &seen;
  // These shared pointers keep the object and the component in memory after the engine lets go of
  // them, so both can still be asked for their state at the end.
  std::shared_ptr<Object> keep[] = {o.shared_from_this(), w.shared_from_this()};
  engine.Frame(1.0f / 60);
  GetParam().destroy(engine, w);
  // The two delayed ways do their work in this frame. For the immediate ways it shows that no hook
  // runs a second time.
  engine.Frame(1.0f / 60);
  EXPECT_EQ(seen, (std::vector<std::string>{"OnDisable live ref", "OnDestroy live ref"}));
  // Either mark will do here, since two of the ways destroy the component and two its object.
  EXPECT_TRUE(w.IsDestroyed() || o.IsDestroyed());
  // The memory is still held by keep, so an empty Ref shows that it goes by the destroyed state
  // and not by the lifetime of the allocation.
  EXPECT_FALSE(RefTo(&w).get());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TeardownPaths,
    ::testing::Values(
        TeardownWay{"ComponentNow", [](Engine& e, Component& c) { e.DestroyImmediate(c); }},
        TeardownWay{"ObjectNow",
                    [](Engine& e, Component& c) { e.DestroyImmediate(c.gameObject()); }},
        TeardownWay{"ComponentAtFrameEnd", [](Engine& e, Component& c) { e.Destroy(c); }},
        TeardownWay{"ObjectAtFrameEnd",
                    [](Engine& e, Component& c) { e.Destroy(c.gameObject()); }}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(EngineTest, AComponentWhoseHookDestroysItsObjectIsTornDownOnce) {
  struct SelfDestroyer : Component {
    int disables = 0, destroys = 0;
    void OnDisable() override {
      ++disables;
      // Runs in the middle of the component's own removal, so the object's teardown meets a
      // component that is already on its way out and must not call its hooks again.
      Engine::Current().DestroyImmediate(gameObject());
    }
    void OnDestroy() override {
      ++destroys;
      // Asks for the same removal from within its last hook. If that started over, OnDestroy would
      // be entered again and destroys would pass 1.
      Engine::Current().DestroyImmediate(*this);
    }
  };
  GameObject& o = engine.CreateObject("o");
  auto& c = o.AddComponent<SelfDestroyer>();
  auto& after = o.AddComponent<Recorder>("after");
  std::shared_ptr<Object> keep[] = {o.shared_from_this(), c.shared_from_this(),
                                    after.shared_from_this()};
  engine.Frame(1.0f / 60);
  g_calls.clear();
  // DestroyImmediate(c) calls OnDisable, which destroys the whole object. That takes "after" with
  // it, and its two hooks are expected once each.
  engine.DestroyImmediate(c);
  EXPECT_EQ(c.disables, 1);
  EXPECT_EQ(c.destroys, 1);
  EXPECT_TRUE(c.IsDestroyed());
  EXPECT_TRUE(after.IsDestroyed());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"after.OnDisable", "after.OnDestroy"}));
}

// Components without an update of their own are skipped after the first frame, hook by hook:
// their neighbours and their other hook go on being called every frame.
TEST(EngineTicks,
     AComponentWithoutItsOwnUpdateIsSkippedWithoutSkippingItsOtherHookOrItsNeighbours) {
  Engine engine;
  auto& o = GameObject::Create("o");
  // A bare Component overrides neither hook and stands ahead of the others, so skipping it wrongly
  // would show in their counts.
  o.AddComponent<Component>();
  auto& late = o.AddComponent<LateOnly>();
  auto& counter = o.AddComponent<Counter>();
  for (int i = 0; i < 3; ++i) engine.Frame(1.0f / 60);
  EXPECT_EQ(late.lateUpdates, 3);
  EXPECT_EQ(counter.updates, 3);
}

// What one Update changes holds for the rest of the same frame's loop, and the next frame runs
// what was added: a hidden object and a component destroyed at once are not updated, a new
// component waits for its Start, a re-enabled one ticks again.
class Changer : public Component {
public:
  std::function<void()> onFirstUpdate;
  void Update() override {
    // exchange empties the member before the call, so the function runs once. The temporary it
    // returns keeps the function and its captures alive until the call is over.
    if (onFirstUpdate) std::exchange(onFirstUpdate, nullptr)();
  }
};

TEST(EngineTicks, WhatAnUpdateChangesHoldsForTheRestOfTheFrame) {
  Engine engine;
  auto& first = GameObject::Create("first");
  auto& earlier = first.AddComponent<Counter>();
  auto& changer = first.AddComponent<Changer>();
  auto& sameObjectLater = first.AddComponent<Counter>();
  auto& hidden = GameObject::Create("hidden");
  auto& onHidden = hidden.AddComponent<Counter>();
  auto& doomed = GameObject::Create("doomed").AddComponent<Counter>();
  auto& paused = GameObject::Create("paused").AddComponent<Counter>();
  // Disabled before the first frame, so it has not had its Start when it is enabled later.
  paused.setEnabled(false);
  engine.Frame(1.0f / 60); // everything starts
  Counter* added = nullptr;
  // Captures the locals by reference, which works because it runs within the next Frame call,
  // while they still exist.
  changer.onFirstUpdate = [&] {
    hidden.SetActive(false);
    // The reference dangles from here on unless something else holds the component, so its count
    // is not read again.
    engine.DestroyImmediate(doomed);
    sameObjectLater.setEnabled(false);
    paused.setEnabled(true);
    added = &first.AddComponent<Counter>();
  };
  engine.Frame(1.0f / 60);
  // This counter stands before the Changer on the same object, so it had already ticked when the
  // changes were made. The one behind it was disabled in time and stays at 1.
  EXPECT_EQ(earlier.updates, 2);
  EXPECT_EQ(sameObjectLater.updates, 1);
  EXPECT_EQ(onHidden.updates, 1);
  EXPECT_EQ(paused.updates, 0); // it has not started yet
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->updates, 0);
  hidden.SetActive(true);
  engine.Frame(1.0f / 60);
  EXPECT_EQ(earlier.updates, 3);
  // Still disabled, so it stays at 1, while the object shown again goes from 1 to 2.
  EXPECT_EQ(sameObjectLater.updates, 1);
  EXPECT_EQ(onHidden.updates, 2);
  EXPECT_EQ(paused.updates, 1);
  EXPECT_EQ(added->updates, 1);
}
