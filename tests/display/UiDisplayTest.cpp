/*
 * Draws small UI trees through the real render and UI modules into a 400x300 window and judges
 * them by the pixels of a saved screenshot. A test builds elements under the canvas of a UiWindow,
 * then Capture runs one frame and saves it, and a Shot reads the PNG back for colour checks.
 * Changes to a component and queued pointer input therefore show only in the next Capture. Pointer
 * input passes through the process-wide InputQueue, which each UiWindow clears first.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/InputQueue.h"
#include "platform/render/RenderModule.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIModule.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace platform;

namespace {

struct Rgb {
  int r, g, b;
};

// A saved frame read back from its PNG; points count y up from the bottom edge.
class Shot {
public:
  // A file that can't be loaded leaves s_ null, so check ok() before calling At. The conversion
  // fixes the byte order to r, g, b, a, which At relies on whatever format the PNG was loaded in.
  explicit Shot(const std::string& path) {
    if (SDL_Surface* raw = IMG_Load(path.c_str())) {
      s_ = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
      SDL_FreeSurface(raw);
    }
  }
  ~Shot() { SDL_FreeSurface(s_); }
  bool ok() const { return s_ != nullptr; }
  Rgb At(int x, int y) const {
    // Rows are stored from the top, so y is flipped: in a 300 high picture y 150 is row 149. The
    // point must lie inside the picture, as nothing checks it here.
    const Uint8* p = static_cast<const Uint8*>(s_->pixels) + (s_->h - 1 - y) * s_->pitch + x * 4;
    return {p[0], p[1], p[2]};
  }

private:
  SDL_Surface* s_ = nullptr;
};

::testing::AssertionResult Near(Rgb actual, Rgb expected) {
  // Three steps of slack per channel absorb rounding, such as half of 255 becoming 127 or 128.
  if (std::abs(actual.r - expected.r) <= 3 && std::abs(actual.g - expected.g) <= 3 &&
      std::abs(actual.b - expected.b) <= 3)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << actual.r << ", " << actual.g << ", " << actual.b << ") expected ("
         << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

// A sprite whose left half is white and right half green, so a cut can be told from a squeeze.
std::shared_ptr<Sprite> HalfAndHalfSprite() {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 100, 10, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Rect left{0, 0, 50, 10}, right{50, 0, 50, 10};
  SDL_FillRect(s, &left, SDL_MapRGBA(s->format, 255, 255, 255, 255));
  SDL_FillRect(s, &right, SDL_MapRGBA(s->format, 0, 255, 0, 255));
  return Sprite::Create(Texture::FromSurface(s), {0, 0, 100, 10});
}

// A 400x300 window with the UI drawn over it, and a canvas laid out 1:1 in pixels.
class UiWindow {
public:
  UiWindow() {
    // The queue outlives each window, so input left over from an earlier test could otherwise
    // press something here.
    InputQueue::Instance().Clear();
    RenderOptions options;
    options.width = 400;
    options.height = 300;
    options.title = "ui test";
    render = &engine.AddModule<RenderModule>(options);
    engine.AddModule<UIModule>();
    canvas = &engine.CreateObject("Canvas");
    canvas->AddComponent<Canvas>().referenceResolution = {400, 300};
  }
  GameObject& Element(GameObject& parent, const std::string& name, Vector2 size) {
    auto& o = engine.CreateObject(name);
    o.transform().SetParent(&parent);
    // Only the size is set. The tests count on the untouched anchors centring the element in its
    // parent: 300 wide in 400 leaves x 50..350.
    RectTransform::Get(o).sizeDelta = size;
    return o;
  }
  // Every call overwrites the same file, so an earlier frame must be read into a Shot before the
  // next capture.
  std::string Capture() {
    engine.Frame(1.0f / 60);
    std::string path = (dir.path() / "ui.png").string();
    render->SaveScreenshot(path);
    return path;
  }

  testsupport::LogCapture log;
  testsupport::TempDir dir;
  // Declared after the log and the directory, so it is destroyed before them and they are still
  // there while the engine shuts down. The two pointers below refer to objects made through it.
  Engine engine;
  RenderModule* render = nullptr;
  GameObject* canvas = nullptr;
};

// Colours times 255: 0.2 and 0.4 give 51 and 102. The tint (1, 0.5, 1) turns white into 255, 128,
// 255 and green into 0, 128, 0.
constexpr Rgb kPanel{51, 51, 102}, kTintedWhite{255, 128, 255}, kTintedGreen{0, 128, 0};

TEST(UiDisplayTest, AHalfFilledBarShowsTheLeftHalfOfItsPictureTintedOverItsParent) {
  UiWindow w;
  auto& panel = w.Element(*w.canvas, "panel", {0, 0});
  RectTransform::Get(panel).Stretch();
  panel.AddComponent<Image>().color = {0.2f, 0.2f, 0.4f, 1};
  // The bar spans x 50..350, y 130..170.
  auto& barObject = w.Element(panel, "bar", {300, 40});
  auto& bar = barObject.AddComponent<Image>();
  bar.sprite = HalfAndHalfSprite();
  bar.color = {1, 0.5f, 1, 1};
  bar.type = Image::Type::Filled;
  bar.fillMethod = Image::FillMethod::Horizontal;
  bar.fillOrigin = Image::OriginHorizontal::Left;
  bar.fillAmount = 0.5f;
  {
    Shot shot(w.Capture());
    ASSERT_TRUE(shot.ok());
    // Half of 300 ends at x 200, and the samples at 197 and 203 stay just clear of that edge. A
    // picture squeezed into the filled half would already turn green at x 125, so white at 197
    // proves it is cut.
    for (int x : {52, 125, 197}) EXPECT_TRUE(Near(shot.At(x, 150), kTintedWhite)) << x;
    for (int x : {203, 280, 348}) EXPECT_TRUE(Near(shot.At(x, 150), kPanel)) << x;
    EXPECT_TRUE(Near(shot.At(125, 127), kPanel)); // below the bar
    EXPECT_TRUE(Near(shot.At(125, 173), kPanel)); // above it
    EXPECT_TRUE(Near(shot.At(10, 10), kPanel));
  }
  bar.fillAmount = 1;
  {
    Shot shot(w.Capture());
    EXPECT_TRUE(Near(shot.At(125, 150), kTintedWhite));
    EXPECT_TRUE(Near(shot.At(280, 150), kTintedGreen));
  }
  // Without a sprite the filled part is a plain rectangle of the colour.
  bar.sprite = nullptr;
  // A quarter of 300 is 75, so the red ends at x 125.
  bar.fillAmount = 0.25f;
  bar.color = Color::red();
  {
    Shot shot(w.Capture());
    EXPECT_TRUE(Near(shot.At(100, 150), {255, 0, 0}));
    EXPECT_TRUE(Near(shot.At(150, 150), kPanel));
  }
}

TEST(UiDisplayTest, ATextLabelRendersGlyphsInsideItsRectangleAndOnlyOnChange) {
  UiWindow w;
  // x 50..350, y 110..190
  auto& labelObject = w.Element(*w.canvas, "label", {300, 80});
  auto& label = labelObject.AddComponent<Text>();
  label.setText("Score 1250");
  label.fontSize = 40;
  label.bold = true;
  label.alignment = TextAnchor::MiddleCenter;

  Shot shot(w.Capture());
  ASSERT_TRUE(shot.ok());
  int lit = 0, litLeftQuarter = 0, litOutside = 0;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      Rgb p = shot.At(x, y);
      // The three channels add up to 765 at most, so a pixel counts as lit from about half
      // brightness and faint glyph edges are ignored.
      if (p.r + p.g + p.b < 384) continue;
      if (x >= 50 && x < 350 && y >= 110 && y < 190) {
        ++lit;
        if (x < 125) ++litLeftQuarter;
      } else {
        ++litOutside;
      }
    }
  EXPECT_GT(lit, 300);
  EXPECT_EQ(litOutside, 0);
  EXPECT_GT(litLeftQuarter, 0); // centred text of this length reaches the left quarter
  EXPECT_EQ(label.renderCount(), 1);

  w.Capture();
  // A frame with unchanged text must reuse the glyphs already rendered; only the new text below
  // raises the count.
  EXPECT_EQ(label.renderCount(), 1);
  label.setText("Score 2500");
  w.Capture();
  EXPECT_EQ(label.renderCount(), 2);
  EXPECT_TRUE(w.log.lines().empty());
}

TEST(UiDisplayTest, APressedButtonIsDrawnDarker) {
  UiWindow w;
  auto& buttonObject = w.Element(*w.canvas, "button", {200, 100}); // x 100..300, y 100..200
  buttonObject.AddComponent<Image>();
  auto& button = buttonObject.AddComponent<Button>();
  EXPECT_TRUE(Near(Shot(w.Capture()).At(200, 150), {255, 255, 255}));
  // This only queues the press at the button's centre; the frame inside the next Capture delivers
  // it. The release below works the same way.
  InputQueue::Instance().PushPointer(PointerInput::Kind::Down, {200, 150});
  EXPECT_TRUE(Near(Shot(w.Capture()).At(200, 150), {199, 199, 199}));
  InputQueue::Instance().PushPointer(PointerInput::Kind::Up, {200, 150});
  EXPECT_TRUE(Near(Shot(w.Capture()).At(200, 150), {255, 255, 255}));
  EXPECT_FALSE(button.pressed());
}

} // namespace
