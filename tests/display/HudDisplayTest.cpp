// What a player of the genre looks for, found drawn in a real window on a phone's and a desktop's
// screen: the next fruit, the chain of kinds, the danger line (faint, bright with its timer while
// a fruit is timed), the aim guide, the pause button and the best score on the start screen. Each
// is found by drawing the frame with it and without it: it must change its own place on screen.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "game/DeathZone.h"
#include "game/GBowl.h"
#include "game/GFMarge.h"
#include "game/GFruit.h"
#include "game/GFruitCreator.h"
#include "platform/engine/GameObject.h"
#include "platform/physics2d/Rigidbody2D.h"
#include "platform/render/Rect.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UIModule.h"
#include "support/GameSceneFixture.h"

namespace {

using platform::Rect;
using testsupport::GameSceneFixture;

// A saved frame read back; points count y up from the bottom edge.
class Shot {
public:
  explicit Shot(const std::string& path) {
    if (SDL_Surface* raw = IMG_Load(path.c_str())) {
      s_ = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
      SDL_FreeSurface(raw);
    }
  }
  ~Shot() { SDL_FreeSurface(s_); }
  Shot(const Shot&) = delete;
  Shot& operator=(const Shot&) = delete;
  bool ok() const { return s_ != nullptr; }
  const Uint8* At(int x, int y) const {
    return static_cast<const Uint8*>(s_->pixels) + (s_->h - 1 - y) * s_->pitch + x * 4;
  }
  int width() const { return s_->w; }
  int height() const { return s_->h; }

private:
  SDL_Surface* s_ = nullptr;
};

struct Difference {
  double share = 0; // of the pixels in the box that changed visibly
  double mean = 0;  // mean change of r + g + b over the box
};

Difference Compare(const Shot& a, const Shot& b, const Rect& box) {
  const int x0 = std::max(0, static_cast<int>(std::floor(box.xMin())));
  const int y0 = std::max(0, static_cast<int>(std::floor(box.yMin())));
  const int x1 = std::min(a.width(), static_cast<int>(std::ceil(box.xMax())));
  const int y1 = std::min(a.height(), static_cast<int>(std::ceil(box.yMax())));
  long changed = 0, total = 0;
  double sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Uint8* p = a.At(x, y);
      const Uint8* q = b.At(x, y);
      const int d = std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
      sum += d;
      if (d > 24) ++changed;
      ++total;
    }
  if (total == 0) return {};
  return {static_cast<double>(changed) / total, sum / total};
}

// Frames drawn and saved, kept in the build folder for a look.
class Frames {
public:
  Frames(GameSceneFixture& f, std::string tag) : f_(f), tag_(std::move(tag)) {
    dir_ = std::filesystem::path(FRUITMERGE_BINARY_DIR) / "screenshots" / "hud";
    std::filesystem::create_directories(dir_);
  }
  std::string Take(const std::string& name) {
    f_.Frames(1);
    const std::string path = (dir_ / (tag_ + "-" + name + ".png")).string();
    f_.SaveScreenshot(path);
    return path;
  }
  // How much hiding `object` changes the frame inside `box`.
  Difference Without(const std::string& object, const Rect& box) {
    const std::string with = Take(object + "-with");
    platform::GameObject& o = f_.Object(object);
    o.SetActive(false);
    const std::string without = Take(object + "-without");
    o.SetActive(true);
    Shot a(with), b(without);
    EXPECT_TRUE(a.ok() && b.ok());
    if (!a.ok() || !b.ok()) return {};
    return Compare(a, b, box);
  }

private:
  GameSceneFixture& f_;
  std::string tag_;
  std::filesystem::path dir_;
};

Rect ScreenRect(GameSceneFixture& f, const std::string& name) {
  platform::UIModule::LayoutAll();
  return platform::RectTransform::Get(f.Object(name)).GetScreenRect();
}

// The screen box of a world object's sprite, a pixel more above and below.
Rect SpriteBox(GameSceneFixture& f, const std::string& name) {
  const auto bounds = f.Object(name).GetComponent<platform::SpriteRenderer>()->bounds();
  const auto low = f.ToScreen({bounds.min().x, bounds.min().y});
  const auto high = f.ToScreen({bounds.max().x, bounds.max().y});
  return {low.x, low.y - 1, high.x - low.x, high.y - low.y + 2};
}

// A landed fruit floating in the danger zone, which times it.
void FruitInZone(GameSceneFixture& f) {
  game::GFruit& fruit = f.DropFruit(2, {f.bowl()._Left_down.x + 1, f.bowl().headBowl().y});
  auto* body = fruit.gameObject().GetComponent<platform::Rigidbody2D>();
  body->setGravityScale(0);
  body->setVelocity({0, 0});
  fruit.gameObject().GetComponent<game::GFMarge>()->hasCollision = true;
  ASSERT_TRUE(f.RunUntil([&] { return f.zone().SecondsOf(fruit) > 0.5f; }, 2));
}

struct ScreenSize {
  const char* name;
  int width, height;
};

class HudDisplayTest : public testing::TestWithParam<ScreenSize> {};

TEST_P(HudDisplayTest, EveryAidIsDrawnInItsPlace) {
  GameSceneFixture::Options options;
  options.width = GetParam().width;
  options.height = GetParam().height;
  options.window = true;
  options.seed = 4;
  options.storedBestScore = 1234;
  GameSceneFixture f(options);
  Frames frames(f, GetParam().name);
  f.Seconds(0.3f);
  EXPECT_GT(frames.Without("StartBestScore", ScreenRect(f, "StartBestScore")).share, 0.02);

  f.StartRound();
  // A small pile in the middle for the guide to end on.
  for (int i = 0; i < 3; ++i) {
    f.DropFruit(4 + i, {-1.5f + 1.5f * i, -4});
    f.Seconds(0.4f);
  }
  f.Seconds(2);
  ASSERT_TRUE(f.dropper().nextGFruit);
  struct Aid {
    const char* object;
    std::function<Rect()> box;
  };
  const Aid aids[] = {
      {"NextFruit", [&] { return ScreenRect(f, "NextFruit"); }},
      {"Chain", [&] { return ScreenRect(f, "Chain"); }},
      {"PauseButton", [&] { return ScreenRect(f, "PauseButton"); }},
      {"AimGuide", [&] { return SpriteBox(f, "AimGuide"); }},
      {"DangerLineGuide", [&] { return SpriteBox(f, "DangerLineGuide"); }},
  };
  for (const Aid& aid : aids) {
    SCOPED_TRACE(aid.object);
    EXPECT_GT(frames.Without(aid.object, aid.box()).share, 0.05);
  }
  // The guide reaches from the waiting fruit down to the pile, not through it to the floor.
  const Rect guide = SpriteBox(f, "AimGuide");
  EXPECT_GT(guide.height, 0.2f * options.height);
  EXPECT_GT(guide.yMin(), f.ToScreen({0, f.bowl().floorTop()}).y + 10);

  const Rect line = SpriteBox(f, "DangerLineGuide");
  const double faint = frames.Without("DangerLineGuide", line).mean;
  FruitInZone(f);
  EXPECT_GT(frames.Without("DangerTimer", ScreenRect(f, "DangerTimer")).share, 0.02);
  // Bright while timed: the line alone at full strength, the zone's own line hidden.
  f.Object("DangerLine").SetActive(false);
  const double bright = frames.Without("DangerLineGuide", line).mean;
  EXPECT_GT(bright, 1.5 * faint);
}

INSTANTIATE_TEST_SUITE_P(Screens, HudDisplayTest,
                         testing::Values(ScreenSize{"phone", 540, 960},
                                         ScreenSize{"desktop", 1280, 720}),
                         [](const auto& tested) { return std::string(tested.param.name); });

} // namespace
