/*
 * Checks how sprites get their size and centre from pixels, and how the sprite library finds,
 * shares and caches them. The tests write small real pictures into a temporary folder and load
 * them back through the texture, sprite and library calls. The library keeps static state, so its
 * fixture points it at a fresh folder before each test and resets the root afterwards.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/render/Sprite.h"
#include "platform/render/SpriteLibrary.h"
#include "platform/storage/Resources.h"
#include "support/TempDir.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The ASSERT macros return from this helper alone; the calling test carries on after a failure and
// then fails at its own load.
void WritePng(const fs::path& path, int w, int h) {
  fs::create_directories(path.parent_path());
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(s, nullptr);
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 0, 0, 255));
  ASSERT_EQ(IMG_SavePNG(s, path.string().c_str()), 0) << IMG_GetError();
  SDL_FreeSurface(s);
}

void ExpectVec(Vector3 actual, Vector3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

} // namespace

TEST(SpriteTest, BoundsFollowPixelsPerUnitPivotAndRect) {
  testsupport::TempDir dir;
  WritePng(dir.path() / "wide.png", 200, 100);
  auto texture = Texture::Load((dir.path() / "wide.png").string());
  EXPECT_EQ(texture->width(), 200);
  EXPECT_EQ(texture->height(), 100);
  EXPECT_EQ(texture->name, "wide");

  // Size is rect pixels divided by pixels per unit, and the centre is measured from the pivot: a
  // 200 pixel width at 100 per unit is 2 units, so pivot x 0 puts the centre at +1 and pivot x 1
  // at -1. The last case shows that the rect counts, not the texture: 50 pixels give 0.5 units.
  struct Case {
    Rect rect;
    Vector2 pivot;
    float ppu;
    Vector3 center, size;
  } cases[] = {
      {{0, 0, 200, 100}, {0.5f, 0.5f}, 100, {0, 0, 0}, {2, 1, 0}},
      {{0, 0, 200, 100}, {0.5f, 0.5f}, 50, {0, 0, 0}, {4, 2, 0}},
      {{0, 0, 200, 100}, {0, 0}, 100, {1, 0.5f, 0}, {2, 1, 0}},
      {{0, 0, 200, 100}, {1, 0.5f}, 100, {-1, 0, 0}, {2, 1, 0}},
      {{50, 0, 50, 100}, {0.5f, 0.5f}, 100, {0, 0, 0}, {0.5f, 1, 0}},
  };
  for (const auto& c : cases) {
    auto sprite = Sprite::Create(texture, c.rect, c.pivot, c.ppu);
    Bounds b = sprite->bounds();
    ExpectVec(b.center, c.center);
    ExpectVec(b.size, c.size);
    ExpectVec(b.extents(), c.size * 0.5f);
  }

  auto loaded = Sprite::Load((dir.path() / "wide.png").string());
  EXPECT_EQ(loaded->name, "wide");
  EXPECT_EQ(loaded->rect, (Rect{0, 0, 200, 100}));
  ExpectVec(loaded->bounds().size, {2, 1, 0});
}

TEST(SpriteTest, BadInputThrows) {
  testsupport::TempDir dir;
  EXPECT_THROW(Sprite::Load((dir.path() / "missing.png").string()), std::runtime_error);
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // load.
  std::ofstream((dir.path() / "junk.png").string()) << "not a picture";
  EXPECT_THROW(Sprite::Load((dir.path() / "junk.png").string()), std::runtime_error);

  WritePng(dir.path() / "a.png", 10, 10);
  auto texture = Texture::Load((dir.path() / "a.png").string());
  // The rect starts inside the 10 by 10 texture but ends at 15, beyond its edge.
  EXPECT_THROW(Sprite::Create(texture, {5, 5, 10, 10}), std::invalid_argument);
  // Zero pixels per unit would mean dividing by zero when the size is worked out.
  EXPECT_THROW(Sprite::Create(texture, {0, 0, 10, 10}, {0.5f, 0.5f}, 0), std::invalid_argument);
  EXPECT_THROW(Sprite::Create(nullptr, {0, 0, 1, 1}), std::invalid_argument);
}

class SpriteLibraryTest : public ::testing::Test {
protected:
  void SetUp() override { SpriteLibrary::SetRoot(dir.str()); }
  void TearDown() override { SpriteLibrary::SetRoot(""); }
  testsupport::TempDir dir;
};

TEST_F(SpriteLibraryTest, LoadsEveryPngOfAFolderByFileNameAndCachesIt) {
  fs::path fruits = dir.path() / "Resources" / "Fruits";
  WritePng(fruits / "fruit_2.png", 120, 120);
  // The upper-case extension must be accepted too. Writing this file second shows that the result
  // is sorted by name, not by creation.
  WritePng(fruits / "fruit_1.PNG", 60, 60);
  std::ofstream((fruits / "notes.txt").string()) << "ignored";
  // Folders are not searched recursively, so this one must stay out of the result.
  WritePng(fruits / "nested" / "fruit_9.png", 10, 10);

  auto sprites = SpriteLibrary::LoadFolder("Fruits");
  ASSERT_EQ(sprites.size(), 2u);
  EXPECT_EQ(sprites[0]->name, "fruit_1");
  EXPECT_EQ(sprites[1]->name, "fruit_2");
  // 120 pixels give 1.2 units, so library sprites use 100 pixels per unit.
  EXPECT_NEAR(sprites[1]->bounds().size.x, 1.2f, 1e-6f);

  // A file added later is not seen: the folder was read once.
  WritePng(fruits / "fruit_3.png", 10, 10);
  auto again = SpriteLibrary::LoadFolder("Fruits");
  ASSERT_EQ(again.size(), 2u);
  // Compares pointers: the cache hands out the same sprite object, not an equal copy.
  EXPECT_EQ(again[0], sprites[0]);

  // Single loads share the folder's sprites; the extension is optional.
  EXPECT_EQ(SpriteLibrary::Load("Fruits/fruit_2"), sprites[1]);
  EXPECT_EQ(SpriteLibrary::Load("Fruits/fruit_2.png"), sprites[1]);
  // A single load still looks on disk, so it finds the file that the cached folder list leaves
  // out.
  EXPECT_EQ(SpriteLibrary::Load("Fruits/fruit_3")->name, "fruit_3");
  // A missing sprite gives null and a missing folder an empty list, whereas a picture that exists
  // but cannot be decoded throws.
  EXPECT_EQ(SpriteLibrary::Load("Fruits/none"), nullptr);
  EXPECT_TRUE(SpriteLibrary::LoadFolder("Nothing").empty());

  // Another assets folder is read afresh, not served from the first one's cache.
  testsupport::TempDir other;
  WritePng(other.path() / "Resources" / "Fruits" / "fruit_7.png", 10, 10);
  // The root is changed through Resources, not through the library, so the library has to notice
  // the change by itself.
  Resources::SetRoot(other.path());
  auto moved = SpriteLibrary::LoadFolder("Fruits");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0]->name, "fruit_7");
}

TEST_F(SpriteLibraryTest, AnUnreadablePictureInAFolderThrows) {
  fs::path splash = dir.path() / "Resources" / "Splash";
  fs::create_directories(splash);
  std::ofstream((splash / "splash_1.png").string()) << "broken";
  EXPECT_THROW(SpriteLibrary::LoadFolder("Splash"), std::runtime_error);
}
