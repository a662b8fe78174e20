/*
 * Checks that `Precondition::CheckNotNull` throws a `std::runtime_error` with the default or the
 * given text for null and passes for a live object. Empty shared pointers, expired weak pointers
 * and references to destroyed scene objects count as null too.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "Tulvex/Core/Precondition.h"
#include "platform/engine/Engine.h"

using tulvex::Precondition;

namespace {

// An empty result stands for "nothing was thrown". Exceptions of other types pass through and fail
// the test.
std::string ErrorOf(const auto& check) {
  try {
    check();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(PreconditionTest, NullFailsWithTheKitsTextAndAnythingElsePasses) {
  int object = 0;
  EXPECT_EQ(ErrorOf([] { Precondition::CheckNotNull(nullptr); }), "Object is null");
  EXPECT_EQ(ErrorOf([] { Precondition::CheckNotNull(nullptr, "Should be there"); }),
            "Should be there");
  EXPECT_NO_THROW(Precondition::CheckNotNull(&object));
  EXPECT_NO_THROW(Precondition::CheckNotNull(&object, "unused"));
}

TEST(PreconditionTest, PointersThatPointNowhereAreNull) {
  EXPECT_EQ(ErrorOf([] { Precondition::CheckNotNull(std::shared_ptr<int>()); }), "Object is null");

  std::weak_ptr<int> gone;
  {
    auto shared = std::make_shared<int>(1);
    gone = shared;
    EXPECT_NO_THROW(Precondition::CheckNotNull(gone));
  }
  // The block has ended and with it the only owner, so the weak pointer has expired.
  EXPECT_EQ(ErrorOf([&] { Precondition::CheckNotNull(gone); }), "Object is null");

  platform::Engine engine;
  auto& object = engine.CreateObject("o");
  platform::Ref<platform::GameObject> ref = object.ref();
  EXPECT_NO_THROW(Precondition::CheckNotNull(ref));
  engine.DestroyImmediate(object);
  EXPECT_EQ(ErrorOf([&] { Precondition::CheckNotNull(ref); }), "Object is null")
      << "a destroyed scene object counts as none";
}

} // namespace
