/*
 * Checks how queued pointer input turns into handler calls. A test pushes downs, moves and ups
 * into the input queue; the next Frame finds the element under each press and calls its handlers,
 * and the Recorder components write what they got into g_events. Comparing that list checks the
 * receiver and the order of events at once. The list outlives a scene, so it has to be emptied
 * before each scenario, by SetUp, Take or a plain clear.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "UiTestScene.h"
#include "platform/ui/Button.h"
#include "platform/ui/IDragHandler.h"
#include "platform/ui/IPointerClickHandler.h"
#include "platform/ui/IPointerDownHandler.h"
#include "platform/ui/IPointerUpHandler.h"

using namespace platform;
using Kind = PointerInput::Kind;

namespace {

std::vector<std::string> g_events;

// Writes every pointer event it gets, and its frame ticks, into g_events.
class Recorder : public Component,
                 public IPointerDownHandler,
                 public IDragHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler {
public:
  explicit Recorder(std::string tag) : tag_(std::move(tag)) {}
  void OnPointerDown(PointerEventData& e) override { Note("down", e); }
  void OnDrag(PointerEventData& e) override {
    Note("drag", e);
    // The event is copied, so each entry keeps the position and delta it had during its own call.
    drags.push_back(e);
  }
  void OnPointerUp(PointerEventData& e) override { Note("up", e); }
  void OnPointerClick(PointerEventData& e) override { Note("click", e); }
  void Update() override {
    if (tickNotes) g_events.push_back(tag_ + ".update");
  }
  std::vector<PointerEventData> drags;
  bool tickNotes = false;

private:
  void Note(const char* what, const PointerEventData& e) {
    // Pointer 0 gets no suffix: the tag left gives left.down for pointer 0 and left.down#1 for
    // pointer 1.
    g_events.push_back(tag_ + "." + what + (e.pointerId ? "#" + std::to_string(e.pointerId) : ""));
  }
  std::string tag_;
};

class Thrower : public Component, public IPointerDownHandler {
public:
  void OnPointerDown(PointerEventData&) override { throw std::runtime_error("handler failed"); }
};

class EventSystemTest : public ::testing::Test {
protected:
  void SetUp() override { g_events.clear(); }
  // Hands the list over and leaves an empty one, so each check sees just the events since the
  // last.
  std::vector<std::string> Take() { return std::exchange(g_events, {}); }

  uitest::UiScene scene;
  // Must stay below scene, whose helper the initialiser calls.
  GameObject& canvas = scene.MakeCanvas();
};

using Events = std::vector<std::string>;

TEST_F(EventSystemTest, ATapGivesDownUpAndClickInTheSameFrameBeforeTheFrameTicks) {
  auto& area = scene.FullScreen(canvas, "area");
  area.GetComponent<Image>()->color = Color::clear(); // invisible areas still take touches
  area.AddComponent<Recorder>("area").tickNotes = true;
  scene.Frame();
  // Drops the update note of the first frame.
  Take();

  scene.Tap({500, 700});
  scene.Frame();
  EXPECT_EQ(Take(), (Events{"area.down", "area.up", "area.click", "area.update"}));

  // Nothing is replayed on the next frame.
  scene.Frame();
  EXPECT_EQ(Take(), (Events{"area.update"}));
}

TEST_F(EventSystemTest, DragStartsPastTheThresholdAndThenNoClickFollows) {
  auto& area = scene.FullScreen(canvas, "area");
  auto& rec = area.AddComponent<Recorder>("area");

  scene.Push(Kind::Down, {100, 100});
  scene.Frame();
  scene.Push(Kind::Move, {106, 106}); // 8.5 px from the press: still a tap
  scene.Frame();
  EXPECT_EQ(Take(), (Events{"area.down"}));

  scene.Push(Kind::Move, {112, 100});
  scene.Push(Kind::Move, {112, 100}); // no movement, no drag event
  scene.Push(Kind::Move, {130, 90});
  scene.Push(Kind::Up, {130, 90});
  scene.Frame();
  EXPECT_EQ(Take(), (Events{"area.drag", "area.drag", "area.up"}));
  ASSERT_EQ(rec.drags.size(), 2u);
  EXPECT_TRUE(rec.drags[0].dragging);
  EXPECT_EQ(rec.drags[0].pressPosition, (Vector2{100, 100}));
  EXPECT_EQ(rec.drags[0].position, (Vector2{112, 100}));
  // The delta counts from the pointer's last position, even one reached while it was still a tap,
  // and not from the press: (112, 100) - (106, 106) = (6, -6).
  EXPECT_EQ(rec.drags[0].delta, (Vector2{6, -6}));
  EXPECT_EQ(rec.drags[1].delta, (Vector2{18, -10}));

  // A short wobble under the threshold is still a click.
  scene.Push(Kind::Down, {300, 300});
  scene.Push(Kind::Move, {304, 303});
  scene.Push(Kind::Up, {304, 303});
  scene.Frame();
  EXPECT_EQ(Take(), (Events{"area.down", "area.up", "area.click"}));

  // The same wobble of 5 px, from 4 across and 3 up, now passes the threshold and becomes a drag,
  // which rules out the click.
  scene.ui->eventSystem().dragThreshold = 2;
  scene.Push(Kind::Down, {300, 300});
  scene.Push(Kind::Move, {304, 303});
  scene.Push(Kind::Up, {304, 303});
  scene.Frame();
  EXPECT_EQ(Take(), (Events{"area.down", "area.drag", "area.up"}));
}

TEST_F(EventSystemTest, AButtonOverTheTouchAreaTakesItsOwnTouches) {
  auto& area = scene.FullScreen(canvas, "area");
  area.AddComponent<Recorder>("area");
  auto& buttonObject = scene.Element(canvas, "button", {1, 1}, {1, 1}, {200, 100}, {-150, -100});
  auto& button = buttonObject.AddComponent<Button>();
  int clicks = 0;
  button.onClick.AddListener([&] { ++clicks; });
  // The button spans x 830..1030, y 1770..1870 on the 1080x1920 screen.

  scene.Tap({900, 1800});
  scene.Frame();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(Take().empty());

  // A press on the button that slides onto the play area stays the button's.
  scene.Push(Kind::Down, {900, 1800});
  scene.Push(Kind::Move, {500, 900});
  scene.Push(Kind::Up, {500, 900});
  scene.Frame();
  EXPECT_EQ(clicks, 1); // released off the button: no click
  EXPECT_TRUE(Take().empty());

  // Ten pixels left of the button's edge at x = 830, so the area behind gets it.
  scene.Tap({820, 1800});
  scene.Frame();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(Take(), (Events{"area.down", "area.up", "area.click"}));

  // A hidden button lets the touch through.
  buttonObject.SetActive(false);
  scene.Tap({900, 1800});
  scene.Frame();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(Take(), (Events{"area.down", "area.up", "area.click"}));
}

TEST(EventSystemHitTest, TheTopmostRaycastTargetDecidesWhoIsHit) {
  struct Case {
    const char* name;
    void (*arrange)(uitest::UiScene&, GameObject& canvas);
    Events expected;
  };
  // Each arrange runs after the area was made, so what it adds to the same canvas lies on top. An
  // empty list means that no Recorder was called. The lambdas capture nothing, which lets them
  // convert to a plain function pointer.
  const Case cases[] = {
      {"a label without handlers over the area blocks it",
       [](uitest::UiScene& s, GameObject& c) { s.FullScreen(c, "label"); },
       {}},
      {"a graphic that is no raycast target lets the touch through",
       [](uitest::UiScene& s, GameObject& c) {
         s.FullScreen(c, "label").GetComponent<Image>()->raycastTarget = false;
       },
       {"area.down", "area.up", "area.click"}},
      {"a disabled graphic is not hit",
       [](uitest::UiScene& s, GameObject& c) {
         s.FullScreen(c, "label").GetComponent<Image>()->setEnabled(false);
       },
       {"area.down", "area.up", "area.click"}},
      {"a child graphic hands the touch to its parent's handler",
       [](uitest::UiScene& s, GameObject& c) {
         // The icon has no handler, so the search climbs to the panel. The label in the first case
         // has no handler above it either, and the search does not turn to the area, which is only
         // its sibling.
         auto& panel = s.FullScreen(c, "panel");
         panel.AddComponent<Recorder>("panel");
         s.Element(panel, "icon", {0.5f, 0.5f}, {0.5f, 0.5f}, {50, 50});
       },
       {"panel.down", "panel.up", "panel.click"}},
      {"a canvas sorted in front wins although it was made first",
       [](uitest::UiScene& s, GameObject& c) {
         c.GetComponent<Canvas>()->sortingOrder = 5;
         auto& back = s.MakeCanvas();
         s.FullScreen(back, "back").AddComponent<Recorder>("back");
       },
       {"area.down", "area.up", "area.click"}},
      {"a hit outside every element reaches nobody",
       [](uitest::UiScene&, GameObject& c) {
         // Child 0 is the area, made before arrange runs. Its upper right corner moves to a tenth
         // of the screen, (108, 192), so the tap at (540, 960) misses it.
         c.transform().children()[0]->GetComponent<RectTransform>()->anchorMax = {0.1f, 0.1f};
       },
       {}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    uitest::UiScene s;
    auto& c = s.MakeCanvas();
    s.FullScreen(c, "area").AddComponent<Recorder>("area");
    tc.arrange(s, c);
    // This test has no fixture to empty the list, and the case before may have left its events
    // there.
    g_events.clear();
    s.Tap({540, 960});
    s.Frame();
    EXPECT_EQ(g_events, tc.expected);
  }
}

TEST_F(EventSystemTest, ReleaseGoesToThePressedElementWhereverItHappens) {
  auto& left = scene.Element(canvas, "left", {0, 0}, {0.5f, 1}, {0, 0});
  left.AddComponent<Recorder>("left");
  auto& right = scene.Element(canvas, "right", {0.5f, 0}, {1, 1}, {0, 0});
  right.AddComponent<Recorder>("right");

  // The left element covers x 0 to 540 and the right one the rest. The press picks left, and right
  // hears nothing of the release; no click follows because the pointer is over right by then.
  scene.Push(Kind::Down, {100, 500});
  scene.Push(Kind::Up, {900, 500}); // no move in between: not a drag, but not over it either
  scene.Frame();
  EXPECT_EQ(Take(), (Events{"left.down", "left.up"}));

  // A move without a press is a hover and reaches nobody; an up without a press too.
  scene.Push(Kind::Move, {100, 500});
  scene.Push(Kind::Up, {100, 500});
  scene.Frame();
  EXPECT_TRUE(Take().empty());
}

TEST_F(EventSystemTest, PointersAreTrackedApart) {
  auto& left = scene.Element(canvas, "left", {0, 0}, {0.5f, 1}, {0, 0});
  left.AddComponent<Recorder>("left");
  auto& right = scene.Element(canvas, "right", {0.5f, 0}, {1, 1}, {0, 0});
  right.AddComponent<Recorder>("right");

  scene.Push(Kind::Down, {100, 500}, 1);
  scene.Push(Kind::Down, {900, 500}, 2);
  // Pointer 1 travels 60 px and becomes a drag, so it ends without a click, while pointer 2 stays
  // put and still gets one. Shared press or drag state would mix the two up.
  scene.Push(Kind::Move, {160, 500}, 1);
  scene.Push(Kind::Up, {900, 500}, 2);
  scene.Push(Kind::Up, {160, 500}, 1);
  scene.Frame();
  EXPECT_EQ(Take(), (Events{"left.down#1", "right.down#2", "left.drag#1", "right.up#2",
                            "right.click#2", "left.up#1"}));
}

TEST_F(EventSystemTest, APressWhoseReleaseWasLostEndsWithoutAClick) {
  scene.FullScreen(canvas, "area").AddComponent<Recorder>("area");
  scene.Push(Kind::Down, {100, 100});
  // A second down of the same pointer without an up first closes the old press with an up but no
  // click, then starts a new one.
  scene.Push(Kind::Down, {200, 200});
  scene.Push(Kind::Up, {200, 200});
  scene.Frame();
  EXPECT_EQ(Take(), (Events{"area.down", "area.up", "area.down", "area.up", "area.click"}));
}

TEST_F(EventSystemTest, AFailingHandlerIsLoggedAndTheOthersStillRun) {
  auto& area = scene.FullScreen(canvas, "area");
  area.AddComponent<Thrower>();
  // Were the exception to end the dispatch for this object, the Recorder added after the Thrower
  // would miss its down.
  area.AddComponent<Recorder>("area");
  scene.Tap({10, 10});
  scene.Frame();
  EXPECT_EQ(Take(), (Events{"area.down", "area.up", "area.click"}));
  EXPECT_TRUE(scene.log.Contains("handler failed"));
}

TEST_F(EventSystemTest, ButtonTintsWhilePressedAndIgnoresTapsWhenNotInteractable) {
  auto& object = scene.FullScreen(canvas, "button");
  auto& button = object.AddComponent<Button>();
  int clicks = 0;
  button.onClick.AddListener([&] { ++clicks; });
  // One listener adds 1 and the other 10, so a total of 11 shows that both ran, once each.
  button.onClick.AddListener([&] { clicks += 10; });

  // Down and up go in separate frames here, since a Tap would be over within one frame and the
  // pressed state could not be seen.
  scene.Push(Kind::Down, {10, 10});
  scene.Frame();
  EXPECT_TRUE(button.pressed());
  EXPECT_EQ(button.currentTint(), button.pressedColor);
  scene.Push(Kind::Up, {10, 10});
  scene.Frame();
  EXPECT_FALSE(button.pressed());
  EXPECT_EQ(button.currentTint(), button.normalColor);
  EXPECT_EQ(clicks, 11);

  button.interactable = false;
  scene.Tap({10, 10});
  scene.Frame();
  EXPECT_EQ(clicks, 11);
  EXPECT_FALSE(button.pressed());
  EXPECT_EQ(button.currentTint(), button.disabledColor);

  button.interactable = true;
  button.onClick.RemoveAllListeners();
  scene.Tap({10, 10});
  scene.Frame();
  EXPECT_EQ(clicks, 11);
}

} // namespace
