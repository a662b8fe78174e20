#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/EngineModule.h"

using namespace platform;

namespace {

class Shape : public Component {};
class Round : public Shape {};
class Square : public Shape {};
class Other : public Component {};

// What FindObjectsOfType answered before it had a registry: every component of every active
// object, in scene order, cast one by one.
template <class T> std::vector<T*> Scan(const Engine& engine) {
  std::vector<T*> out;
  for (auto& o : engine.objects()) {
    if (o->IsDestroyed() || !o->activeInHierarchy()) continue;
    for (auto& c : o->components())
      if (auto* p = dynamic_cast<T*>(c.get()); p && !c->IsDestroyed()) out.push_back(p);
  }
  return out;
}

void ExpectSameAsScan(const Engine& engine) {
  EXPECT_EQ(engine.FindObjectsOfType<Shape>(), Scan<Shape>(engine));
  EXPECT_EQ(engine.FindObjectsOfType<Round>(), Scan<Round>(engine));
  EXPECT_EQ(engine.FindObjectsOfType<Square>(), Scan<Square>(engine));
  EXPECT_EQ(engine.FindObjectsOfType<Other>(), Scan<Other>(engine));
  for (auto& o : engine.objects()) {
    EXPECT_EQ(engine.ComponentOn<Shape>(*o), o->GetComponent<Shape>()) << o->name;
    EXPECT_EQ(engine.ComponentOn<Square>(*o), o->GetComponent<Square>()) << o->name;
  }
}

TEST(ComponentRegistryTest, AnswersAsAScanWouldThroughAddsRemovalsAndActiveChanges) {
  Engine engine;
  // Asked for before anything exists: the group is kept from then on.
  EXPECT_TRUE(engine.FindObjectsOfType<Round>().empty());
  GameObject& a = engine.CreateObject("a");
  GameObject& b = engine.CreateObject("b");
  GameObject& c = engine.CreateObject("c");
  b.AddComponent<Round>();
  a.AddComponent<Square>();
  c.AddComponent<Other>();
  ExpectSameAsScan(engine);

  // A component added later to an older object still comes in that object's place.
  Round& late = a.AddComponent<Round>();
  c.AddComponent<Square>();
  ExpectSameAsScan(engine);
  ASSERT_EQ(engine.FindObjectsOfType<Round>().size(), 2u);
  EXPECT_EQ(engine.FindObjectsOfType<Round>().front(), &late);

  b.SetActive(false);
  ExpectSameAsScan(engine);
  b.SetActive(true);
  c.transform().SetParent(&b);
  b.SetActive(false); // hides its child too
  ExpectSameAsScan(engine);
  b.SetActive(true);

  engine.DestroyImmediate(late);
  ExpectSameAsScan(engine);
  engine.DestroyImmediate(b); // with its child c
  ExpectSameAsScan(engine);
  EXPECT_EQ(engine.FindObjectsOfType<Other>().size(), 0u);

  // A group first asked for now is filled from what is there.
  engine.CreateObject("d").AddComponent<Round>();
  ExpectSameAsScan(engine);
}

TEST(ComponentRegistryTest, ComponentOnSkipsOneWaitingForRemovalAsGetComponentDoes) {
  Engine engine;
  GameObject& o = engine.CreateObject("o");
  Square& first = o.AddComponent<Square>();
  Square& second = o.AddComponent<Square>();
  EXPECT_EQ(engine.ComponentOn<Square>(o), &first);
  engine.Destroy(first);
  EXPECT_EQ(engine.ComponentOn<Square>(o), &second);
  EXPECT_EQ(engine.ComponentOn<Square>(o), o.GetComponent<Square>());
  engine.Frame(0.016f);
  EXPECT_EQ(engine.ComponentOn<Square>(o), &second);
  // A lookup is remembered, an empty one too, only until the scene changes.
  EXPECT_EQ(engine.ComponentOn<Round>(o), nullptr);
  Round& round = o.AddComponent<Round>();
  // Three types asked for in turn: two are remembered, the third is looked up again.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(engine.ComponentOn<Round>(o), &round);
    EXPECT_EQ(engine.ComponentOn<Square>(o), &second);
    EXPECT_EQ(engine.ComponentOn<Other>(o), nullptr);
  }
  engine.DestroyImmediate(second);
  EXPECT_EQ(engine.ComponentOn<Square>(o), nullptr);
  EXPECT_EQ(engine.ComponentOn<Round>(o), &round);
  engine.DestroyImmediate(round);
  EXPECT_EQ(engine.ComponentOn<Round>(o), nullptr);
}

class FirstModule : public EngineModule {};
class SecondModule : public EngineModule {};

TEST(ComponentRegistryTest, AModuleLookedUpBeforeItWasAddedIsFoundOnceAdded) {
  Engine engine;
  EXPECT_EQ(engine.GetModule<SecondModule>(), nullptr);
  FirstModule& first = engine.AddModule<FirstModule>();
  EXPECT_EQ(engine.GetModule<FirstModule>(), &first);
  EXPECT_EQ(engine.GetModule<SecondModule>(), nullptr);
  SecondModule& second = engine.AddModule<SecondModule>();
  EXPECT_EQ(engine.GetModule<SecondModule>(), &second);
  EXPECT_EQ(engine.GetModule<EngineModule>(), &first); // the first of a shared base, as before
}

} // namespace
