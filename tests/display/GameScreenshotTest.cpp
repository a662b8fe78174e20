#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <string>

#include "game/GFruit.h"
#include "game/GFruitCreator.h"
#include "game/GameManager.h"
#include "support/GameSceneFixture.h"

namespace {

using testsupport::GameSceneFixture;

struct Rgb {
  int r, g, b;
  int Sum() const { return r + g + b; }
};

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
  bool ok() const { return s_ != nullptr; }
  int width() const { return s_->w; }
  int height() const { return s_->h; }
  Rgb At(int x, int y) const {
    const Uint8* p = static_cast<const Uint8*>(s_->pixels) + (s_->h - 1 - y) * s_->pitch + x * 4;
    return {p[0], p[1], p[2]};
  }

private:
  SDL_Surface* s_ = nullptr;
};

// The three screens in a real window, as a player meets them; the pictures are kept in the build
// folder for a look.
TEST(GameScreenshotTest, StartPlayAndEndScreensAreDrawnInAWindow) {
  const std::filesystem::path dir = std::filesystem::path(FRUITMERGE_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  const std::string start = (dir / "start.png").string();
  const std::string play = (dir / "play.png").string();
  const std::string end = (dir / "end.png").string();

  GameSceneFixture::Options options;
  options.width = 540;
  options.height = 960;
  options.window = true;
  options.seed = 3;
  GameSceneFixture f(options);
  f.Seconds(0.5f);
  f.SaveScreenshot(start);

  f.StartRound();
  const float xs[] = {120, 420, 260, 60, 480, 330, 180, 400};
  for (int i = 0; i < 24; ++i) {
    platform::Ref<game::GFruit> waiting = f.dropper().nextGFruit;
    f.Press({xs[i % 8], 500});
    f.Release({xs[i % 8], 500});
    ASSERT_TRUE(
        f.RunUntil([&] { return f.dropper().nextGFruit && f.dropper().nextGFruit != waiting; }, 2));
    f.Seconds(0.3f);
  }
  f.Seconds(1.5f);
  f.SaveScreenshot(play);
  const int score = game::GameManager::Score();
  EXPECT_GT(score, 0);

  game::GameManager::GameStart(false);
  ASSERT_TRUE(f.RunUntil([&] { return f.engine().Find("RestartButton") != nullptr; }, 3));
  f.Seconds(1.5f);
  f.SaveScreenshot(end);

  Shot s(start), p(play), e(end);
  ASSERT_TRUE(s.ok() && p.ok() && e.ok());
  for (const Shot* shot : {&s, &p, &e}) {
    EXPECT_EQ(shot->width(), 540);
    EXPECT_EQ(shot->height(), 960);
  }
  // The start and end screens dim the bowl behind their panels; play shows it bright.
  EXPECT_LT(s.At(10, 700).Sum() + 60, p.At(10, 700).Sum());
  EXPECT_LT(e.At(10, 700).Sum() + 60, p.At(10, 700).Sum());
  // The panels themselves are bright cream.
  EXPECT_GT(s.At(270, 500).Sum(), 600);
  EXPECT_GT(e.At(100, 400).Sum(), 600);
}

} // namespace
