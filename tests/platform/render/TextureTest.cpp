/*
 * Checks how Texture loads pictures: what is known right after Load, when pixels are decoded, and
 * which errors come at load rather than at the first call of surface(). Each test writes files
 * into its own temporary folder with WritePattern, loads them, and compares the result with the
 * coordinates and tag encoded in the pixels. The whole suite runs once with decoding ahead off and
 * once with it on, a setting shared by all textures, so the fixture sets it before each test and
 * clears it afterwards.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/render/Texture.h"
#include "support/TempDir.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Every pixel tells where it is: red = x, green = y (both modulo 256), blue = `tag`, alpha 200.
SDL_Surface* Pattern(int w, int h, Uint8 tag) {
  // RGBA32 names a byte order, not a word layout, so p[0] is red on little and big endian machines
  // alike.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows are stepped by pitch, since SDL may pad a row beyond w * 4 bytes.
      Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
      // The cast wraps: in the 1024-wide picture, x = 300 is stored as 44.
      p[0] = static_cast<Uint8>(x);
      p[1] = static_cast<Uint8>(y);
      p[2] = tag;
      p[3] = 200;
    }
  return s;
}

void WritePattern(const fs::path& path, int w, int h, Uint8 tag, bool bmp = false) {
  SDL_Surface* s = Pattern(w, h, tag);
  int saved = bmp ? SDL_SaveBMP(s, path.string().c_str()) : IMG_SavePNG(s, path.string().c_str());
  // Freed before the assertion, because a failed ASSERT_EQ returns from this function at once.
  SDL_FreeSurface(s);
  ASSERT_EQ(saved, 0) << SDL_GetError();
}

::testing::AssertionResult HoldsPattern(SDL_Surface* s, int w, int h, Uint8 tag) {
  if (!s) return ::testing::AssertionFailure() << "no surface";
  // Checked before the pixels, as the loop below assumes four bytes per pixel and w by h of them.
  if (s->format->format != SDL_PIXELFORMAT_RGBA32 || s->w != w || s->h != h)
    return ::testing::AssertionFailure() << "a " << s->w << "x" << s->h << " surface in "
                                         << SDL_GetPixelFormatName(s->format->format);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
      if (p[0] != static_cast<Uint8>(x) || p[1] != static_cast<Uint8>(y) || p[2] != tag ||
          p[3] != 200)
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is wrong";
    }
  return ::testing::AssertionSuccess();
}

class TextureLoadTest : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override { Texture::SetDecodeAhead(GetParam()); }
  void TearDown() override { Texture::SetDecodeAhead(false); }
  testsupport::TempDir dir;
};

TEST_P(TextureLoadTest, ThePngHeaderGivesTheSizeAndThePixelsComeWhenAsked) {
  // Decoding ahead, the large pictures loaded first keep every worker busy, so the small ones
  // behind them are still queued when asked for and are decoded by the asker; the large ones are
  // then asked for while decoding or done.
  struct Picture {
    fs::path file;
    int w, h;
    Uint8 tag;
    std::shared_ptr<Texture> texture;
  };
  std::vector<Picture> large, small;
  for (int i = 0; i < 6; ++i) // one file, decoded once per texture
    large.push_back({dir.path() / "large.png", 1024, 1024, 100, nullptr});
  // Each small picture has its own size and tag, from 64x32 with tag 0 to 49x47 with tag 15, so a
  // result handed to the wrong texture shows.
  for (int i = 0; i < 16; ++i)
    small.push_back({dir.path() / ("small" + std::to_string(i) + ".png"), 64 - i, 32 + i,
                     static_cast<Uint8>(i), nullptr});
  WritePattern(large[0].file, large[0].w, large[0].h, large[0].tag);
  for (auto& p : small) WritePattern(p.file, p.w, p.h, p.tag);

  for (auto* pictures : {&large, &small})
    for (auto& p : *pictures) p.texture = Texture::Load(p.file.string());
  for (auto* pictures : {&small, &large})
    for (auto& p : *pictures) {
      EXPECT_EQ(p.texture->name, p.file.stem().string());
      EXPECT_EQ(p.texture->width(), p.w);
      EXPECT_EQ(p.texture->height(), p.h);
      EXPECT_TRUE(HoldsPattern(p.texture->surface(), p.w, p.h, p.tag)) << p.texture->name;
    }
}

TEST_P(TextureLoadTest, OtherFormatsAreDecodedAtOnce) {
  fs::path path = dir.path() / "old.bmp";
  WritePattern(path, 30, 20, 7, true);
  auto texture = Texture::Load(path.string());
  // With the file gone before surface() is called, the pixels can't come from a later read.
  fs::remove(path);
  EXPECT_EQ(texture->width(), 30);
  EXPECT_EQ(texture->height(), 20);
  SDL_Surface* s = texture->surface();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_RGBA32));
  // The pixel at x = 9, y = 5 must hold red 9 and green 5. HoldsPattern would also demand alpha
  // 200, which is not compared here.
  const Uint8* p = static_cast<const Uint8*>(s->pixels) + 5 * s->pitch + 9 * 4;
  EXPECT_EQ(p[0], 9);
  EXPECT_EQ(p[1], 5);
  EXPECT_EQ(p[2], 7);
}

TEST_P(TextureLoadTest, APngWhoseDataIsCutOffLoadsButItsPixelsThrow) {
  fs::path whole = dir.path() / "whole.png", cut = dir.path() / "cut.png";
  WritePattern(whole, 64, 32, 1);
  std::ifstream in(whole, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Guards the write below, which takes 60 bytes from the buffer.
  ASSERT_GT(bytes.size(), 60u);
  // The PNG signature and IHDR chunk take 33 bytes, so the size survives the cut. The temporary
  // stream closes at the end of the statement, before Load opens the file.
  std::ofstream(cut, std::ios::binary).write(bytes.data(), 60); // the header and a little more

  auto texture = Texture::Load(cut.string());
  EXPECT_EQ(texture->width(), 64);
  EXPECT_EQ(texture->height(), 32);
  try {
    texture->surface();
    FAIL() << "the cut picture decoded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("cut.png"), std::string::npos) << e.what();
  }
}

// A picture keeps its file as read at load, and is decoded from it even once the file is gone;
// read on demand (a run that draws nothing) and not decoded ahead, only its header is read at
// load, and the rest when the pixels are wanted.
TEST_P(TextureLoadTest, TheFileIsReadWholeAtLoadUnlessReadOnDemand) {
  const bool ahead = GetParam();
  for (bool onDemand : {false, true}) {
    SCOPED_TRACE(onDemand ? "read on demand" : "read at load");
    Texture::SetReadOnDemand(onDemand);
    // Only on demand without decoding ahead is the file left unread beyond its header.
    const bool whole = !onDemand || ahead;
    fs::path replaced = dir.path() / "replaced.png", removed = dir.path() / "removed.png";
    WritePattern(replaced, 40, 30, 1);
    WritePattern(removed, 40, 30, 1);
    auto first = Texture::Load(replaced.string());
    auto second = Texture::Load(removed.string());
    // Reset before any pixels are asked for, so the outcome depends on the setting at load, and
    // later tests don't inherit it.
    Texture::SetReadOnDemand(false);
    WritePattern(replaced, 40, 30, 2); // the same size, other pixels
    fs::remove(removed);

    EXPECT_EQ(first->width(), 40);
    EXPECT_EQ(first->height(), 30);
    // Tag 1 means the bytes came from the load, tag 2 that the replaced file was read afterwards.
    EXPECT_TRUE(HoldsPattern(first->surface(), 40, 30, whole ? 1 : 2));
    if (whole) {
      EXPECT_TRUE(HoldsPattern(second->surface(), 40, 30, 1));
      continue;
    }
    try {
      second->surface();
      ADD_FAILURE() << "a picture whose file is gone decoded";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("removed.png': the file cannot be read"),
                std::string::npos)
          << e.what();
    }
  }
}

TEST_P(TextureLoadTest, MissingEmptyAndNonPictureFilesThrowAtLoad) {
  std::ofstream((dir.path() / "empty.png").string());
  std::ofstream((dir.path() / "text.png").string()) << "not a picture at all, though long enough";
  for (const char* name : {"absent.png", "empty.png", "text.png"})
    EXPECT_THROW(Texture::Load((dir.path() / name).string()), std::runtime_error) << name;
  EXPECT_THROW(Texture::Load(dir.str()), std::runtime_error) << "a folder";
}

// The lambda turns the parameter into the readable end of the test name, Ahead for true and
// WhenAsked for false.
INSTANTIATE_TEST_SUITE_P(DecodeAhead, TextureLoadTest, ::testing::Values(false, true),
                         [](const auto& tested) { return tested.param ? "Ahead" : "WhenAsked"; });

} // namespace
