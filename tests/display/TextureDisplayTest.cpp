#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderModule.h"
#include "platform/render/SpriteRenderer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A 100x100 picture, red on its left half and blue on its right.
void WriteHalves(const fs::path& path) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 100, 100, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Rect left{0, 0, 50, 100}, right{50, 0, 50, 100};
  SDL_FillRect(s, &left, SDL_MapRGBA(s->format, 255, 0, 0, 255));
  SDL_FillRect(s, &right, SDL_MapRGBA(s->format, 0, 0, 255, 255));
  ASSERT_EQ(IMG_SavePNG(s, path.string().c_str()), 0) << IMG_GetError();
  SDL_FreeSurface(s);
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The colour of a saved picture at a screen point (y up).
Rgb PixelIn(const fs::path& file, Vector3 screen) {
  SDL_Surface* loaded = IMG_Load(file.string().c_str());
  if (!loaded) return {-1, -1, -1};
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  int x = static_cast<int>(screen.x), row = s->h - 1 - static_cast<int>(screen.y);
  const Uint8* p = static_cast<const Uint8*>(s->pixels) + row * s->pitch + x * 4;
  Rgb c{p[0], p[1], p[2]};
  SDL_FreeSurface(s);
  return c;
}

// The colour of the last drawn frame at a screen point, through a screenshot.
Rgb PixelAt(RenderModule& render, const fs::path& file, Vector3 screen) {
  render.SaveScreenshot(file.string());
  return PixelIn(file, screen);
}

struct Window {
  explicit Window(bool software, std::string screenshotAtShutdown = {}, int artSize = 0) {
    RenderOptions o;
    o.width = 200;
    o.height = 200;
    o.artWidth = o.artHeight = artSize;
    o.title = "texture test";
    o.softwareRenderer = software;
    o.screenshotPath = std::move(screenshotAtShutdown);
    render = &engine.AddModule<RenderModule>(o);
    auto& cameraObject = engine.CreateObject("Main Camera");
    camera = &cameraObject.AddComponent<Camera>();
    camera->orthographicSize = 1; // 100 pixels per unit: the picture covers the middle
    camera->backgroundColor = Color::black();
  }
  void Show(std::shared_ptr<Sprite> sprite) {
    engine.CreateObject("picture").AddComponent<SpriteRenderer>().sprite = std::move(sprite);
  }
  Engine engine;
  RenderModule* render;
  Camera* camera;
};

constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};

TEST(TextureDisplayTest, PicturesAreKeptAtTheWindowsScaleAndMadeSharperWhenItGrows) {
  // Pictures made for a 400x400 screen, in a 200x200 window: their GPU copies hold half their
  // pixels, a part of one (the right half) is still cut where it lies, and a window grown to the
  // art's size has them made again at their own size.
  testsupport::TempDir dir;
  fs::path file = dir.path() / "halves.png";
  WriteHalves(file);
  for (bool software : {false, true}) {
    SCOPED_TRACE(software ? "software" : "accelerated");
    Window w(software, {}, 400);
    std::shared_ptr<Sprite> whole = Sprite::Load(file.string());
    auto right = Sprite::Create(whole->texture, {50, 0, 50, 100});
    w.Show(whole);
    auto& part = w.engine.CreateObject("right");
    part.AddComponent<SpriteRenderer>().sprite = right;
    part.transform().setPosition({0.7f, 0, 0});
    w.engine.Frame(1.0f / 60);
    EXPECT_FLOAT_EQ(whole->texture->gpuScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(whole->texture->gpuScaleY(), 0.5f);
    fs::path shot = dir.path() / "shot.png";
    auto colours = [&] {
      w.render->SaveScreenshot(shot.string());
      return std::vector<Rgb>{
          PixelIn(shot, w.camera->WorldToScreenPoint({-0.3f, 0, 0})),
          PixelIn(shot, w.camera->WorldToScreenPoint({0.2f, 0, 0})),
          PixelIn(shot, w.camera->WorldToScreenPoint({0.55f, 0, 0})), // the right half, drawn
          PixelIn(shot, w.camera->WorldToScreenPoint({0.85f, 0, 0})), // ... left and right
      };
    };
    const std::vector<Rgb> expected{kRed, kBlue, kBlue, kBlue};
    EXPECT_EQ(colours(), expected);

    w.render->window()->SetSize(400, 400);
    for (int i = 0; i < 300 && whole->texture->gpuScaleX() < 1; ++i) {
      SDL_Delay(10);
      w.engine.Frame(1.0f / 60);
    }
    EXPECT_FLOAT_EQ(whole->texture->gpuScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(whole->texture->gpuScaleY(), 1.0f);
    w.engine.Frame(1.0f / 60);
    EXPECT_EQ(colours(), expected);
  }
}

TEST(TextureDisplayTest, ALoadedPictureIsDrawnAgainByALaterRendererAfterItsFileIsGone) {
  // The surface is let go once a renderer holds the picture; the next renderer, and whoever asks
  // for the pixels, gets them decoded again from the file as it was read.
  testsupport::TempDir dir;
  fs::path file = dir.path() / "halves.png";
  WriteHalves(file);
  std::shared_ptr<Sprite> sprite = Sprite::Load(file.string());
  fs::remove(file);
  for (bool software : {false, true}) {
    Window w(software);
    w.Show(sprite);
    w.engine.Frame(1.0f / 60);
    fs::path shot = dir.path() / "shot.png";
    EXPECT_EQ(PixelAt(*w.render, shot, w.camera->WorldToScreenPoint({-0.25f, 0, 0})), kRed);
    EXPECT_EQ(PixelAt(*w.render, shot, w.camera->WorldToScreenPoint({0.25f, 0, 0})), kBlue);
  }
  SDL_Surface* pixels = sprite->texture->surface();
  ASSERT_NE(pixels, nullptr);
  const Uint8* p = static_cast<const Uint8*>(pixels->pixels) + 10 * pixels->pitch + 80 * 4;
  EXPECT_EQ((Rgb{p[0], p[1], p[2]}), kBlue);
}

TEST(TextureDisplayTest, TheScreenshotAtShutdownHoldsTheLastFrameWithEitherRenderer) {
  // SDL's software renderer draws straight into the window, the other into a frame of ours: both
  // must give back the frame last presented, not an earlier or an empty one.
  testsupport::TempDir dir;
  fs::path file = dir.path() / "halves.png";
  WriteHalves(file);
  for (bool software : {false, true}) {
    fs::path shot = dir.path() / (software ? "software.png" : "default.png");
    Vector3 left, right;
    {
      Window w(software, shot.string());
      auto& picture = w.engine.CreateObject("picture");
      picture.AddComponent<SpriteRenderer>().sprite = Sprite::Load(file.string());
      picture.transform().setPosition({-0.5f, 0, 0});
      w.engine.Frame(1.0f / 60);
      picture.transform().setPosition({0.5f, 0, 0});
      w.engine.Frame(1.0f / 60);
      left = w.camera->WorldToScreenPoint({-0.75f, 0, 0});
      right = w.camera->WorldToScreenPoint({0.25f, 0, 0});
    }
    EXPECT_EQ(PixelIn(shot, left), kBlack) << "software " << software;
    EXPECT_EQ(PixelIn(shot, right), kRed) << "software " << software;
  }
}

// A `side` x `side` picture, red on its left half and blue on its right, with noise in its low bits
// so that it takes its decoder a while.
void WriteLargeHalves(const fs::path& path, int side) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_RGBA32);
  uint32_t seed = 1;
  for (int y = 0; y < side; ++y) {
    auto* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < side; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const Uint8 noise = static_cast<Uint8>(seed >> 29); // 0 to 7
      const bool left = x < side / 2;
      Uint8* p = row + 4 * x;
      p[0] = left ? 255 - noise : noise;
      p[1] = noise;
      p[2] = left ? noise : 255 - noise;
      p[3] = 255;
    }
  }
  ASSERT_EQ(IMG_SavePNG(s, path.string().c_str()), 0) << IMG_GetError();
  SDL_FreeSurface(s);
}

TEST(TextureDisplayTest, TheFirstFrameLeavesOutAPictureStillBeingDecodedAndTheSecondShowsIt) {
  // A picture whose decode ahead has just begun: the first frame shows the camera's colour where
  // it lies, the next waits for it; with a screenshot to take, the first frame waits too.
  testsupport::TempDir dir;
  fs::path file = dir.path() / "large.png";
  WriteLargeHalves(file, 3000);
  auto reddish = [](Rgb c) { return c.r > 240 && c.g < 16 && c.b < 16; };
  for (bool screenshot : {false, true}) {
    SCOPED_TRACE(screenshot ? "with a screenshot" : "without");
    fs::path atShutdown = dir.path() / "shutdown.png", shot = dir.path() / "shot.png";
    {
      RenderOptions o;
      o.width = o.height = 200;
      o.softwareRenderer = true;
      o.firstFrameBeforePictures = true;
      if (screenshot) o.screenshotPath = atShutdown.string();
      Engine engine;
      RenderModule& render = engine.AddModule<RenderModule>(o);
      Camera& camera = engine.CreateObject("Main Camera").AddComponent<Camera>();
      camera.orthographicSize = 1;
      camera.backgroundColor = Color::black();
      engine.CreateObject("picture").AddComponent<SpriteRenderer>().sprite =
          Sprite::Load(file.string());
      const Vector3 left = camera.WorldToScreenPoint({-0.25f, 0, 0});
      engine.Frame(1.0f / 60);
      const Rgb first = PixelAt(render, shot, left);
      if (screenshot)
        EXPECT_TRUE(reddish(first)) << first.r << " " << first.g << " " << first.b;
      else
        EXPECT_EQ(first, kBlack);
      engine.Frame(1.0f / 60);
      const Rgb second = PixelAt(render, shot, left);
      EXPECT_TRUE(reddish(second)) << second.r << " " << second.g << " " << second.b;
    }
    if (screenshot) {
      const Rgb last = PixelIn(atShutdown, {50, 100, 0});
      EXPECT_TRUE(reddish(last)) << last.r << " " << last.g << " " << last.b;
    }
  }
}

TEST(TextureDisplayTest, APictureWhoseDataIsBrokenIsLeftOutAndReportedOnce) {
  testsupport::TempDir dir;
  fs::path whole = dir.path() / "whole.png", cut = dir.path() / "cut.png";
  WriteHalves(whole);
  std::ifstream in(whole, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(cut, std::ios::binary).write(bytes.data(), 60);

  testsupport::LogCapture log;
  Window w(true);
  w.Show(Sprite::Load(cut.string())); // the header alone is read here
  auto& good = w.engine.CreateObject("good");
  good.transform().setPosition({0.75f, 0.75f, 0});
  good.transform().setLocalScale({0.2f, 0.2f, 1});
  good.AddComponent<SpriteRenderer>().sprite = Sprite::Load(whole.string());
  for (int i = 0; i < 3; ++i) w.engine.Frame(1.0f / 60);

  fs::path shot = dir.path() / "shot.png";
  EXPECT_EQ(PixelAt(*w.render, shot, w.camera->WorldToScreenPoint({0, 0, 0})), kBlack);
  EXPECT_EQ(PixelAt(*w.render, shot, w.camera->WorldToScreenPoint({0.72f, 0.75f, 0})), kRed);
  int reports = 0;
  for (const auto& line : log.lines())
    if (line.type == LogType::Error && line.text.find("cut.png") != std::string::npos) ++reports;
  EXPECT_EQ(reports, 1);
}

} // namespace
