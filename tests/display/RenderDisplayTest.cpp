/*
 * Draws small scenes in real windows and checks the pixels, and feeds SDL events in to check what
 * the engine makes of them. A drawing test adds a RenderModule to an Engine, places a camera and
 * plain-coloured sprites, runs a frame, saves a PNG and compares its pixels at points projected by
 * the same camera. The event test pushes to SDL's queue, runs a frame and then reads the
 * InputQueue and a recording component. Screen and InputQueue are reached without an engine
 * object, so their contents are read after a frame, and the input is cleared around its test.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/InputQueue.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderModule.h"
#include "platform/render/Screen.h"
#include "platform/render/SpriteRenderer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace platform;

// X11, D-Bus and the GL drivers keep blocks past SDL's shutdown and are unloaded before the leak
// check runs, so their frames cannot be suppressed by library name. Our own ownership is checked
// by the headless unit tests, which keep leak detection.
extern "C" __attribute__((used)) const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

// Channels are int rather than bytes so that Near can subtract them and get a negative difference
// without wrapping.
struct Rgb {
  int r, g, b;
};

std::shared_ptr<Texture> SolidTexture(int w, int h, Rgb c) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(s, nullptr,
               SDL_MapRGBA(s->format, static_cast<Uint8>(c.r), static_cast<Uint8>(c.g),
                           static_cast<Uint8>(c.b), 255));
  return Texture::FromSurface(s);
}

// The pivot is a fraction of the size: {0.5, 0.5} is the middle and {0, 0.5} the middle of the
// left edge. At 100 pixels per unit, a 100 by 100 sprite covers one world unit each way.
std::shared_ptr<Sprite> SolidSprite(int w, int h, Rgb c, Vector2 pivot = {0.5f, 0.5f}) {
  return Sprite::Create(SolidTexture(w, h, c), {0, 0, static_cast<float>(w), static_cast<float>(h)},
                        pivot, 100);
}

// Returns the renderer so that a test can go on to tint the sprite or reach its transform; both
// take effect at the next frame.
SpriteRenderer& Place(Engine& engine, std::shared_ptr<Sprite> sprite, Vector3 at, int order = 0) {
  auto& o = engine.CreateObject("sprite");
  o.transform().setPosition(at);
  auto& r = o.AddComponent<SpriteRenderer>();
  r.sprite = std::move(sprite);
  r.sortingOrder = order;
  return r;
}

// A saved frame, read back from its PNG.
class Shot {
public:
  // The picture is converted to RGBA32, whose bytes lie in the order r, g, b, a on any machine, so
  // At can read them directly. If loading or converting fails, s_ is null and ok() is false; the
  // size and At must not be used then.
  explicit Shot(const std::string& path) : s_(IMG_Load(path.c_str())) {
    if (s_) {
      SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s_, SDL_PIXELFORMAT_RGBA32, 0);
      SDL_FreeSurface(s_);
      s_ = rgba;
    }
  }
  ~Shot() { SDL_FreeSurface(s_); }
  bool ok() const { return s_ != nullptr; }
  int width() const { return s_->w; }
  int height() const { return s_->h; }
  // At a screen point, y up from the bottom edge.
  Rgb At(Vector3 screen) const {
    // Image rows run from the top, so y is turned over: in a picture 400 high, y = 320 is row 400
    // - 1 - 320 = 79. Rows are stepped by pitch because they may be padded. The point must lie
    // inside the picture, as no bounds are checked.
    int x = static_cast<int>(std::floor(screen.x));
    int row = s_->h - 1 - static_cast<int>(std::floor(screen.y));
    const Uint8* p = static_cast<const Uint8*>(s_->pixels) + row * s_->pitch + x * 4;
    return {p[0], p[1], p[2]};
  }

private:
  SDL_Surface* s_;
};

::testing::AssertionResult Near(Rgb actual, Rgb expected) {
  // Each channel may be off by up to 3, which leaves room for rounding in the renderer: (252, 3,
  // 0) passes as red and (251, 0, 0) does not.
  if (std::abs(actual.r - expected.r) <= 3 && std::abs(actual.g - expected.g) <= 3 &&
      std::abs(actual.b - expected.b) <= 3)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got (" << actual.r << ", " << actual.g << ", " << actual.b << ") expected ("
         << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

// Channels are either 0 or 255, so any two of these colours differ by 255 somewhere and the
// tolerance in Near cannot confuse them.
constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kWhite{255, 255, 255},
    kBackground{0, 0, 0}, kYellow{255, 255, 0}, kMagenta{255, 0, 255}, kCyan{0, 255, 255};

RenderOptions WindowOptions(int w, int h, bool software = false) {
  RenderOptions o;
  o.width = w;
  o.height = h;
  o.title = "render test";
  o.softwareRenderer = software;
  return o;
}

// The size is half the visible height in world units. With 5, a window 400 pixels high shows 10
// units at 40 pixels each, and one 200 pixels wide shows 5 units across. Black matches
// kBackground, so an uncovered point can be told from a sprite.
Camera& AddCamera(Engine& engine, Vector3 at, float size) {
  auto& o = engine.CreateObject("Main Camera");
  o.transform().setPosition(at);
  auto& cam = o.AddComponent<Camera>();
  cam.orthographicSize = size;
  cam.backgroundColor = Color::black();
  return cam;
}

} // namespace

TEST(RenderDisplayTest, DrawsASpriteWhereTheCameraShowsItAndWritesTheLastFrameAtShutdown) {
  testsupport::TempDir dir;
  std::string path = (dir.path() / "last.png").string();
  // Kept outside the block because the camera is destroyed with the engine, while the picture is
  // read only after that.
  Vector3 center, inside, outside;
  {
    // The block ends the engine's life; the file at screenshotPath is looked for only after it.
    Engine engine;
    RenderOptions options = WindowOptions(200, 400);
    options.screenshotPath = path;
    engine.AddModule<RenderModule>(options);
    // 40 pixels per unit; the camera sits off the origin.
    Camera& cam = AddCamera(engine, {1, 0, -10}, 5);
    Place(engine, SolidSprite(100, 100, kRed), {2, 3, 0});
    engine.Frame(1.0f / 60);
    EXPECT_EQ(Screen::width(), 200);
    EXPECT_EQ(Screen::height(), 400);
    center = cam.WorldToScreenPoint({2, 3, 0});
    // The sprite is one unit wide around x = 2, so 2.4 lies inside its edge at 2.5 and 2.6 just
    // outside.
    inside = cam.WorldToScreenPoint({2.4f, 2.6f, 0});
    outside = cam.WorldToScreenPoint({2.6f, 3, 0});
    // The camera at (1, 0) maps to the window's middle, (100, 200). The sprite is 1 unit right and
    // 3 up, giving 100 + 40 = 140 and 200 + 3 * 40 = 320.
    EXPECT_NEAR(center.x, 140, 1e-3f);
    EXPECT_NEAR(center.y, 320, 1e-3f);
    engine.Frame(1.0f / 60);
  }
  Shot shot(path);
  ASSERT_TRUE(shot.ok()) << "no screenshot at " << path;
  EXPECT_EQ(shot.width(), 200);
  EXPECT_EQ(shot.height(), 400);
  EXPECT_TRUE(Near(shot.At(center), kRed));
  EXPECT_TRUE(Near(shot.At(inside), kRed));
  EXPECT_TRUE(Near(shot.At(outside), kBackground));
  // The window's middle shows the world point (1, 0), which would be red if the sprite had been
  // drawn at the camera instead of at its own place.
  EXPECT_TRUE(Near(shot.At({100, 200, 0}), kBackground));
}

TEST(RenderDisplayTest, ASpriteOutlivesTheRendererThatDrewIt) {
  // Cached sprites stay across windows; each renderer makes its own GPU copy.
  testsupport::TempDir dir;
  // Made before the loop and held across both runs, while each run's engine and renderer are
  // destroyed at the end of its pass. The second run also switches to the software renderer.
  auto sprite = SolidSprite(100, 100, kRed);
  for (int run = 0; run < 2; ++run) {
    Engine engine;
    auto& render = engine.AddModule<RenderModule>(WindowOptions(200, 400, run == 1));
    Camera& cam = AddCamera(engine, {0, 0, 0}, 5);
    Place(engine, sprite, {0, 0, 0});
    engine.Frame(1.0f / 60);
    std::string path = (dir.path() / ("run" + std::to_string(run) + ".png")).string();
    render.SaveScreenshot(path);
    Shot shot(path);
    ASSERT_TRUE(shot.ok());
    EXPECT_TRUE(Near(shot.At(cam.WorldToScreenPoint({0, 0, 0})), kRed)) << "run " << run;
  }
}

// The parameter is passed on as softwareRenderer, so the same scene must come out alike on both
// renderers.
class RenderDisplayBackendTest : public ::testing::TestWithParam<bool> {};

// One frame holds several small scenes set apart from each other, and each is probed at points
// chosen so that a likely mistake shows another colour.
TEST_P(RenderDisplayBackendTest, TintSortingRotationRenderPoseAndOverlays) {
  testsupport::TempDir dir;
  Engine engine;
  auto& render = engine.AddModule<RenderModule>(WindowOptions(200, 400, GetParam()));
  Camera& cam = AddCamera(engine, {0, 0, -10}, 5); // x -2.5..2.5, y -5..5

  Place(engine, SolidSprite(50, 50, kWhite), {-1.5f, 3, 0}).color = Color::green();
  // Higher order wins although made first; equal orders stack in creation order.
  Place(engine, SolidSprite(100, 100, kRed), {0, 0, 0}, 5);
  // Red covers x from -0.5 to 0.5 and blue from 0 to 1. The probe at 0.25 lies in the overlap and
  // tells which is in front; 0.85 is blue alone.
  Place(engine, SolidSprite(100, 100, kBlue), {0.5f, 0, 0}, 1);
  Place(engine, SolidSprite(100, 100, kYellow), {1, 3, 0});
  Place(engine, SolidSprite(100, 100, kMagenta), {1.5f, 3, 0});
  // A bar pivoting on its left end, turned a quarter counter-clockwise: it points up.
  auto& bar = Place(engine, SolidSprite(200, 20, kCyan, {0, 0.5f}), {-1.5f, -3, 0});
  // The bar is 2 units long, so turned about its left end it reaches from y = -3 up to -1. A
  // clockwise turn would cover the probe at (-1.5, -3.5), and no turn the one at (-0.5, -3).
  bar.transform().setRotation(90);
  // Drawn at its interpolated pose, not its physics pose.
  auto& moving = Place(engine, SolidSprite(40, 40, kWhite), {1.5f, -1.5f, 0});
  moving.transform().hasRenderPose = true;
  moving.transform().renderPosition = {1.5f, -4};

  // Overlays draw in screen pixels from the bottom-left; a texture's rectangle counts up too.
  SDL_Surface* split = SDL_CreateRGBSurfaceWithFormat(0, 10, 20, 32, SDL_PIXELFORMAT_RGBA32);
  // A surface's rows start at the top, so the rectangle at y = 0 is the upper half: red above,
  // blue below.
  SDL_Rect top{0, 0, 10, 10}, bottom{0, 10, 10, 10};
  SDL_FillRect(split, &top, SDL_MapRGBA(split->format, 255, 0, 0, 255));
  SDL_FillRect(split, &bottom, SDL_MapRGBA(split->format, 0, 0, 255, 255));
  std::shared_ptr<Texture> splitTexture;
  // The callback holds references to split and splitTexture, so both must outlive the frames that
  // run it. The texture is made on the first call, when a renderer is at hand, and kept for later
  // ones.
  render.AddOverlay([&](Renderer2D& r) {
    EXPECT_EQ(r.screenSize(), (Vector2{200, 400}));
    if (!splitTexture) splitTexture = r.CreateTexture(split);
    r.FillRect({0, 0, 20, 20}, Color::white());
    // The source rectangle starts at the bottom, so it takes the blue half; counted from the top
    // it would show red. It is stretched from 10 to 20 pixels in the bottom-right corner, where
    // (190, 10) is its middle.
    r.DrawTexture(*splitTexture, {0, 0, 10, 10}, {180, 0, 20, 20});
  });

  engine.Frame(1.0f / 60);
  std::string path = (dir.path() / "frame.png").string();
  render.SaveScreenshot(path);
  Shot shot(path);
  ASSERT_TRUE(shot.ok());
  auto at = [&](float x, float y) { return shot.At(cam.WorldToScreenPoint({x, y, 0})); };

  EXPECT_TRUE(Near(at(-1.5f, 3), kGreen)) << "tint";
  EXPECT_TRUE(Near(at(0.25f, 0), kRed)) << "higher sorting order in front";
  EXPECT_TRUE(Near(at(0.85f, 0), kBlue));
  EXPECT_TRUE(Near(at(1.25f, 3), kMagenta)) << "later of equal order in front";
  EXPECT_TRUE(Near(at(0.75f, 3), kYellow));
  EXPECT_TRUE(Near(at(-1.5f, -1.5f), kCyan)) << "rotated about its pivot";
  EXPECT_TRUE(Near(at(-1.5f, -3.5f), kBackground));
  EXPECT_TRUE(Near(at(-0.5f, -3), kBackground));
  EXPECT_TRUE(Near(at(1.5f, -4), kWhite)) << "render pose";
  EXPECT_TRUE(Near(at(1.5f, -1.5f), kBackground));
  EXPECT_TRUE(Near(shot.At({10, 10, 0}), kWhite)) << "overlay";
  EXPECT_TRUE(Near(shot.At({190, 10, 0}), kBlue)) << "bottom half of the texture";
}

INSTANTIATE_TEST_SUITE_P(Renderers, RenderDisplayBackendTest, ::testing::Values(false, true),
                         [](const auto& tested) { return tested.param ? "Software" : "Default"; });

namespace {

// Writes one letter for each callback, so a single string comparison checks both their number and
// their order.
class AppEvents : public Component {
public:
  std::string calls;
  void OnApplicationPause(bool paused) override { calls += paused ? "P" : "R"; }
  void OnApplicationQuit() override { calls += "Q"; }
};

// SDL copies the event into its queue, so a local one may be passed. A failed ASSERT here leaves
// only this function; the test itself goes on.
void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

// SDL_Event is a union, so the member that fits the type must be filled. Motions say that the left
// button is held, even the one sent before any press, which must still give no pointer.
SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = SDL_BUTTON_LMASK;
  } else {
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
  }
  return e;
}

// SDL gives touch positions as fractions of the window, from 0 to 1 with y down: (0.25, 0.25) in a
// 200 by 400 window is 50 from the left and 100 from the top.
SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

SDL_Event WindowEvent(Uint32 windowId, Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = windowId;
  e.window.event = what;
  return e;
}

} // namespace

TEST(RenderDisplayTest, WindowEventsBecomePointersTextKeysAndAppEvents) {
  Engine engine;
  auto& render = engine.AddModule<RenderModule>(WindowOptions(200, 400));
  auto& app = engine.CreateObject("app").AddComponent<AppEvents>();
  // The first frame takes in what opening the window may have queued, and the clear then drops it,
  // so the checks see just the events pushed below.
  engine.Frame(1.0f / 60);
  auto& input = InputQueue::Instance();
  input.Clear();

  Push(Mouse(SDL_MOUSEMOTION, 10, 10)); // no button held yet: no pointer
  Push(Mouse(SDL_MOUSEBUTTONDOWN, 50, 100));
  Push(Mouse(SDL_MOUSEBUTTONDOWN, 60, 60, SDL_TOUCH_MOUSEID)); // SDL's copy of a touch
  Push(Mouse(SDL_MOUSEMOTION, 70, 120));
  Push(Mouse(SDL_MOUSEBUTTONUP, 80, 390));
  Push(Finger(SDL_FINGERDOWN, 3, 0.25f, 0.25f));
  Push(Finger(SDL_FINGERUP, 3, 0.5f, 1));
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  SDL_strlcpy(text.text.text, "é", sizeof text.text.text);
  Push(text);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_BACKSPACE;
  Push(key);
  engine.Frame(1.0f / 60);

  auto pointers = input.TakePointers();
  using K = PointerInput::Kind;
  // Positions come out in pixels with y turned up: 100 from the top becomes 400 - 100 = 300. Seven
  // pointer events went in and five are wanted, as the early motion and the copied touch drop out.
  // Finger 3 arrives as pointer 4, apart from the mouse's 0.
  struct Want {
    K kind;
    int id;
    Vector2 at;
  } want[] = {{K::Down, 0, {50, 300}},
              {K::Move, 0, {70, 280}},
              {K::Up, 0, {80, 10}},
              {K::Down, 4, {50, 300}},
              {K::Up, 4, {100, 0}}};
  // This must stop the test on a mismatch, since the loop indexes want by the number of pointers
  // received.
  ASSERT_EQ(pointers.size(), std::size(want));
  for (size_t i = 0; i < pointers.size(); ++i) {
    EXPECT_EQ(pointers[i].kind, want[i].kind) << i;
    EXPECT_EQ(pointers[i].pointerId, want[i].id) << i;
    EXPECT_NEAR(pointers[i].position.x, want[i].at.x, 1e-3f) << i;
    EXPECT_NEAR(pointers[i].position.y, want[i].at.y, 1e-3f) << i;
  }
  EXPECT_EQ(input.TakeText(), std::vector<std::string>{"é"});
  auto keys = input.TakeKeys();
  EXPECT_NE(std::find(keys.begin(), keys.end(), SDLK_BACKSPACE), keys.end());

  Uint32 id = render.window()->id();
  // Minimised is sent twice but must pause the app once, so the calls read "PR" and not "PPR".
  Push(WindowEvent(id, SDL_WINDOWEVENT_MINIMIZED));
  Push(WindowEvent(id, SDL_WINDOWEVENT_MINIMIZED));
  Push(WindowEvent(id, SDL_WINDOWEVENT_RESTORED));
  engine.Frame(1.0f / 60);
  EXPECT_EQ(app.calls, "PR");
  EXPECT_FALSE(engine.quitRequested());

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  engine.Frame(1.0f / 60);
  EXPECT_TRUE(engine.quitRequested());
  EXPECT_EQ(app.calls, "PRQ");
  // The queue is shared by the whole process, so nothing is left in it for a later test.
  input.Clear();
}

TEST(RenderDisplayTest, TheScreenFollowsAResizedWindow) {
  testsupport::TempDir dir;
  Engine engine;
  auto& render = engine.AddModule<RenderModule>(WindowOptions(200, 400));
  AddCamera(engine, {0, 0, 0}, 5);
  engine.Frame(1.0f / 60);
  render.window()->SetSize(320, 240);
  // The window system may apply the new size late, so frames are run until Screen reports it, for
  // about two seconds at most; the checks below then fail if it never came.
  for (int i = 0; i < 200 && Screen::width() != 320; ++i) {
    SDL_Delay(10);
    engine.Frame(1.0f / 60);
  }
  EXPECT_EQ(Screen::width(), 320);
  EXPECT_EQ(Screen::height(), 240);
  // One more frame is drawn after the size has changed, so the saved picture comes from a frame
  // begun at the new size.
  engine.Frame(1.0f / 60);
  std::string path = (dir.path() / "resized.png").string();
  render.SaveScreenshot(path);
  Shot shot(path);
  ASSERT_TRUE(shot.ok());
  EXPECT_EQ(shot.width(), 320);
  EXPECT_EQ(shot.height(), 240);
}
