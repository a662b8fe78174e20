/*
 * Checks layer names and masks, the point, circle and ray queries that filter by them, ignored
 * layer pairs, and gravity. Each test builds its objects with the scene fixture's Ball and Floor,
 * and puts them on a layer through On where the layer matters. The query tests ask straight away,
 * without running a step, while the collision and gravity tests advance the scene with Frames
 * before looking at positions. TearDown undoes the two layer names and the ignored pairs; a test
 * that changes any other global setting has to undo it in its own body.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "PhysicsTestScene.h"
#include "platform/physics2d/LayerMask.h"
#include "platform/physics2d/Physics2D.h"

namespace physicstest {
namespace {

// A layer's number is also its bit position in a mask: layer 8 gives 256 and layer 9 gives 512.
constexpr int kFruit = 8;
constexpr int kWall = 9;

// Layers and the collision matrix are global settings: each test puts them back.
class Queries : public PhysicsScene {
protected:
  void SetUp() override {
    LayerMask::SetLayerName(kFruit, "Fruit");
    LayerMask::SetLayerName(kWall, "Wall");
  }
  // Runs even when a failed ASSERT ends the test early, so ignored pairs do not leak into the next
  // test.
  void TearDown() override {
    LayerMask::SetLayerName(kFruit, "");
    LayerMask::SetLayerName(kWall, "");
    Physics2D::IgnoreLayerCollision(kFruit, kWall, false);
    Physics2D::IgnoreLayerCollision(kFruit, kFruit, false);
  }
  // Hands back the same object, so creating it and choosing its layer fit in one expression.
  GameObject& On(int layer, GameObject& o) {
    o.setLayer(layer);
    return o;
  }
};

TEST_F(Queries, LayerNamesAndMasks) {
  EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
  EXPECT_EQ(LayerMask::NameToLayer("Fruit"), kFruit);
  EXPECT_EQ(LayerMask::NameToLayer("Nope"), -1);
  // Unnamed layers read back as an empty name, yet looking up the empty name must not find one of
  // them.
  EXPECT_EQ(LayerMask::NameToLayer(""), -1);
  EXPECT_EQ(LayerMask::LayerToName(kWall), "Wall");
  EXPECT_EQ(LayerMask::LayerToName(31), "");
  // Reading a layer past 31 gives an empty name, whereas naming one, as below, throws.
  EXPECT_EQ(LayerMask::LayerToName(32), "");
  EXPECT_EQ(LayerMask::GetMask({"Fruit"}), 1 << kFruit);
  // An unknown name adds no bit: 256 | 512 = 768, whatever else is in the list.
  EXPECT_EQ(LayerMask::GetMask({"Fruit", "Wall", "Nope"}), (1 << kFruit) | (1 << kWall));
  EXPECT_EQ(LayerMask::GetMask({}), 0);
  EXPECT_THROW(LayerMask::SetLayerName(32, "Too far"), std::invalid_argument);
  EXPECT_THROW(LayerMask::SetLayerName(-1, "Too near"), std::invalid_argument);
  LayerMask::SetLayerName(31, "Top");
  // Layer 31 is the sign bit of a 32-bit int, so the mask is negative; the shift is done unsigned
  // and then cast.
  EXPECT_EQ(LayerMask::GetMask({"Top"}), static_cast<int>(1u << 31));
  // TearDown does not cover layer 31, so its name is cleared here.
  LayerMask::SetLayerName(31, "");
}

TEST_F(Queries, PointPickFindsTheColliderUnderThePointOnTheAskedLayersOnly) {
  GameObject& fruit = On(kFruit, Ball("Fruit", {0, 0}, 0.5f, RigidbodyType2D::Kinematic));
  GameObject& wall = On(kWall, Ball("Wall", {3, 0}, 0.5f, RigidbodyType2D::Static));
  const int fruits = LayerMask::GetMask({"Fruit"});
  Collider2D* fruitCollider = fruit.GetComponent<Collider2D>();
  Collider2D* wallCollider = wall.GetComponent<Collider2D>();

  // The point is about 0.42 from the centre, inside the radius of 0.5; (0.5, 0.5) further down is
  // about 0.71 away.
  EXPECT_EQ(Physics2D::OverlapPoint({0.3f, 0.3f}, fruits), fruitCollider);
  EXPECT_EQ(Physics2D::OverlapPoint({3, 0}, fruits), nullptr);
  EXPECT_EQ(Physics2D::OverlapPoint({3, 0}), wallCollider);
  EXPECT_EQ(Physics2D::OverlapPoint({0.5f, 0.5f}), nullptr) << "inside the box, outside the circle";

  // A zero-length cast at the point, as the hammer uses.
  RaycastHit2D hit = Physics2D::Raycast({0.2f, -0.1f}, {0, 0}, 0, fruits);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider, fruitCollider);
  EXPECT_EQ(hit.point, (Vector2{0.2f, -0.1f}));
  EXPECT_EQ(hit.distance, 0);
  // A mask of -1 has every bit set, so this misses because of the place alone: the point is 1 unit
  // from the edge of either ball.
  EXPECT_FALSE(Physics2D::Raycast({1.5f, 0}, {0, 0}, 0, -1));
  EXPECT_FALSE(Physics2D::Raycast({3, 0}, {0, 0}, 0, fruits));

  // A moved object is found where the code put it, before any step.
  fruit.transform().setPosition(Vector2{-4, 2});
  EXPECT_EQ(Physics2D::OverlapPoint({-4, 2}, fruits), fruitCollider);
  EXPECT_EQ(Physics2D::OverlapPoint({0, 0}, fruits), nullptr);
  // And where its layer now puts it.
  fruit.setLayer(0);
  EXPECT_EQ(Physics2D::OverlapPoint({-4, 2}, fruits), nullptr);
  // Back on the asked layer, so that the next miss can only come from disabling the collider.
  fruit.setLayer(kFruit);

  // A disabled collider is not there; a trigger is.
  fruitCollider->setEnabled(false);
  EXPECT_EQ(Physics2D::OverlapPoint({-4, 2}, fruits), nullptr);
  fruitCollider->setEnabled(true);
  fruitCollider->setTrigger(true);
  EXPECT_EQ(Physics2D::OverlapPoint({-4, 2}, fruits), fruitCollider);
}

TEST_F(Queries, OverlapCircleFindsEachColliderWithinTheCircleOnTheMaskOnce) {
  GameObject& a = On(kFruit, Ball("A", {0, 0}, 0.5f, RigidbodyType2D::Static));
  // 0.004 from a's edge: outside a circle of a's radius, inside one a hair larger.
  GameObject& b = On(kFruit, Ball("B", {1.004f, 0}, 0.5f, RigidbodyType2D::Static));
  On(kWall, Ball("Wall", {0, 1.005f}, 0.5f, RigidbodyType2D::Static));
  Collider2D* found[4] = {};
  const int fruits = LayerMask::GetMask({"Fruit"});
  // The names are the colliders allowed in the result, in no fixed order; size is the room offered
  // in the array.
  struct Case {
    float radius;
    int mask;
    int size;
    std::vector<std::string> names;
  };
  // The circle is centred on A. B's edge is 1.004 - 0.5 = 0.504 away and the wall's 0.505, so a
  // radius of 0.5 reaches neither and 0.51 reaches both.
  const Case cases[] = {
      {0.5f, fruits, 4, {"A"}},           // b a hair beyond a's own circle
      {0.51f, fruits, 4, {"A", "B"}},     // within a hair more
      {0.51f, -1, 4, {"A", "B", "Wall"}}, // and the wall above, as near as b
      {0.51f, -1, 2, {"A", "B", "Wall"}}, // room for two: any two of them
      {0.1f, LayerMask::GetMask({"Wall"}), 4, {}},
      {0.51f, fruits, 0, {}},
  };
  for (const Case& c : cases) {
    const int n = Physics2D::OverlapCircleNonAlloc({0, 0}, c.radius, found, c.size, c.mask);
    EXPECT_EQ(n, std::min<int>(c.size, static_cast<int>(c.names.size()))) << c.radius;
    // Only the first n entries belong to this query; later ones may be left from an earlier case.
    for (int i = 0; i < n; ++i) {
      const std::string& name = found[i]->gameObject().name;
      EXPECT_NE(std::find(c.names.begin(), c.names.end(), name), c.names.end()) << name;
      for (int j = 0; j < i; ++j) EXPECT_NE(found[j], found[i]) << "reported twice";
    }
  }
  // A moved object is found where the code put it, before any step.
  b.transform().setPosition(Vector2{3, 0});
  EXPECT_EQ(Physics2D::OverlapCircleNonAlloc({0, 0}, 0.51f, found, 4, fruits), 1);
  EXPECT_EQ(found[0], a.GetComponent<Collider2D>());
}

TEST_F(Queries, RaycastHitsTheNearestColliderOnTheMask) {
  On(kFruit, Ball("Fruit", {0, 0}, 0.5f, RigidbodyType2D::Static));
  On(kWall, Ball("Wall", {3, 0}, 0.5f, RigidbodyType2D::Static));
  // The direction has length 2, but distance is in world units: from -5 to the ball's edge at -0.5
  // is 4.5, not 2.25.
  RaycastHit2D hit = Physics2D::Raycast({-5, 0}, {2, 0}, 20, -1);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider->gameObject().name, "Fruit");
  EXPECT_NEAR(hit.point.x, -0.5f, 1e-4f);
  EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
  EXPECT_NEAR(hit.normal.x, -1, 1e-4f);

  hit = Physics2D::Raycast({-5, 0}, {1, 0}, 20, LayerMask::GetMask({"Wall"}));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider->gameObject().name, "Wall");
  // The ray passes through the fruit, which the mask leaves out, and meets the wall's edge at 2.5,
  // which is 7.5 from -5.
  EXPECT_NEAR(hit.distance, 7.5f, 1e-4f);

  EXPECT_FALSE(Physics2D::Raycast({-5, 0}, {1, 0}, 4, -1)) << "too short";
  EXPECT_FALSE(Physics2D::Raycast({-5, 0}, {-1, 0}, 100, -1)) << "the other way";
  hit = Physics2D::Raycast({0, 0.2f}, {1, 0});
  ASSERT_TRUE(hit) << "a ray starting inside a collider hits it at once";
  EXPECT_EQ(hit.distance, 0);
  EXPECT_EQ(hit.collider->gameObject().name, "Fruit");
}

TEST_F(Queries, IgnoredLayerPairsDoNotCollide) {
  On(kWall, Floor());
  GameObject& fruit = On(kFruit, Ball("Fruit", {0, 2}));
  GameObject& plain = Ball("Plain", {3, 2});
  auto& r = fruit.AddComponent<Recorder>();
  Physics2D::IgnoreLayerCollision(kFruit, kWall);
  // Asked in the reverse order of the call above: an ignored pair holds both ways.
  EXPECT_TRUE(Physics2D::GetIgnoreLayerCollision(kWall, kFruit));
  EXPECT_FALSE(Physics2D::GetIgnoreLayerCollision(kFruit, kFruit));
  EXPECT_THROW(Physics2D::IgnoreLayerCollision(kFruit, 40), std::invalid_argument);
  Frames(90);
  // A ball resting on the floor has its centre near 0.5, so below -1 means it fell through.
  EXPECT_LT(Y(fruit), -1);
  EXPECT_NEAR(Y(plain), 0.5f, 0.02f);
  EXPECT_TRUE(r.Of("enter", "Floor").empty());

  // Moving the resting plain ball onto the fruit layer lets it fall from then on.
  plain.setLayer(kFruit);
  Frames(60);
  EXPECT_LT(Y(plain), -1);

  // Colliding again once the pair is no longer ignored.
  Physics2D::IgnoreLayerCollision(kFruit, kWall, false);
  fruit.transform().setPosition(Vector2{0, 1});
  // Moving the ball does not stand in for stopping it: the speed gained in the long fall is
  // cleared as well.
  fruit.GetComponent<Rigidbody2D>()->setVelocity({0, 0});
  Frames(90);
  EXPECT_NEAR(Y(fruit), 0.5f, 0.02f);
  // The recorder has listened since the start, so a single entry also shows that the ball did not
  // leave the floor and land again.
  EXPECT_EQ(r.Of("enter", "Floor").size(), 1u);
}

TEST_F(Queries, GravityIsAGlobalSetting) {
  GameObject& ball = Ball("Ball", {0, 0});
  EXPECT_EQ(Physics2D::gravity(), (Vector2{0, -9.81f}));
  Physics2D::setGravity({9.81f, 0});
  Frames(30);
  // Restored before the checks, since TearDown leaves gravity alone.
  Physics2D::setGravity({0, -9.81f});
  EXPECT_GT(ball.transform().position().x, 0.5f);
  // The new gravity replaces the old one, so nothing pulls the ball down.
  EXPECT_NEAR(Y(ball), 0, 1e-4f);
}

} // namespace
} // namespace physicstest
