#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/physics2d/BoxCollider2D.h"
#include "platform/physics2d/CircleCollider2D.h"
#include "platform/physics2d/Collider2D.h"
#include "platform/physics2d/Collision2D.h"
#include "platform/physics2d/EdgeCollider2D.h"
#include "platform/physics2d/Physics2D.h"
#include "platform/physics2d/Physics2DModule.h"
#include "platform/physics2d/Rigidbody2D.h"
#include "support/LogCapture.h"

namespace physicstest {

using namespace platform;

// One callback as a component saw it.
struct Seen {
  std::string hook;  // "enter", "stay", "exit", "trigger-enter", "trigger-exit"
  std::string other; // the other object's name
  long step;
  int contactCount = 0;
  Vector2 firstPoint;
  Vector2 firstNormal;
};

// Writes down every contact and trigger callback of its object.
class Recorder : public Component {
public:
  std::vector<Seen> seen;
  std::vector<Seen> Of(const std::string& hook, const std::string& other) const {
    std::vector<Seen> out;
    for (const auto& s : seen)
      if (s.hook == hook && s.other == other) out.push_back(s);
    return out;
  }
  ContactHooks contactHooks() const override { return ContactHooks::All; }
  void OnCollisionEnter2D(const Collision2D& c) override { Note("enter", c); }
  void OnCollisionStay2D(const Collision2D& c) override { Note("stay", c); }
  void OnCollisionExit2D(const Collision2D& c) override { Note("exit", c); }
  void OnTriggerEnter2D(Collider2D& other) override {
    seen.push_back({"trigger-enter", other.gameObject().name, Step(), 0, {}, {}});
  }
  void OnTriggerExit2D(Collider2D& other) override {
    seen.push_back({"trigger-exit", other.gameObject().name, Step(), 0, {}, {}});
  }

private:
  static long Step() { return Engine::Current().GetModule<Physics2DModule>()->stepCount(); }
  void Note(const char* hook, const Collision2D& c) {
    // Nothing reports a contact with or to an object that is gone.
    EXPECT_FALSE(gameObject().IsDestroyed());
    if (std::string(hook) != "exit") {
      EXPECT_FALSE(c.collider->IsDestroyed() || c.gameObject().IsDestroyed()) << hook;
    }
    Seen s{hook, c.gameObject().name, Step(), c.contactCount, {}, {}};
    if (c.contactCount > 0) {
      s.firstPoint = c.GetContact(0).point;
      s.firstNormal = c.GetContact(0).normal;
    }
    seen.push_back(s);
  }
};

// A headless engine with the physics module and helpers to build small scenes.
class PhysicsScene : public ::testing::Test {
protected:
  Engine engine;
  Physics2DModule& physics = engine.AddModule<Physics2DModule>();
  testsupport::LogCapture log;

  static constexpr float kFrame = 1.0f / 60;

  // Whatever a test did, the contact ledger keeps its rules (debug builds check every step).
  void TearDown() override { EXPECT_NO_THROW(physics.ValidateContacts()); }

  GameObject& Floor(float y = 0, float halfWidth = 20, const std::string& name = "Floor") {
    GameObject& o = engine.CreateObject(name);
    o.AddComponent<EdgeCollider2D>().setPoints({{-halfWidth, y}, {halfWidth, y}});
    return o;
  }
  GameObject& Ball(const std::string& name, Vector2 at, float radius = 0.5f,
                   RigidbodyType2D type = RigidbodyType2D::Dynamic) {
    GameObject& o = engine.CreateObject(name);
    o.transform().setPosition(at);
    o.AddComponent<Rigidbody2D>().setBodyType(type);
    o.AddComponent<CircleCollider2D>().setRadius(radius);
    return o;
  }
  // A frame of 0.02 s runs exactly one fixed step.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) engine.Frame(0.02f);
  }
  void Frames(int n, float dt = kFrame) {
    for (int i = 0; i < n; ++i) engine.Frame(dt);
  }
  // Runs frames until the condition holds, at most `limit` of them.
  template <class P> bool FramesUntil(P done, int limit = 1200, float dt = kFrame) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      engine.Frame(dt);
    }
    return done();
  }
  static float Y(GameObject& o) { return o.transform().position().y; }
};

} // namespace physicstest
