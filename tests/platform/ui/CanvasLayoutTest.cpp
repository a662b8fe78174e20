/*
 * Checks when a canvas places its elements anew and which canvases count as roots. The layout
 * tests build a LaidOutTree, whose constructor runs a frame so that nothing is pending, then
 * change something and ask LayoutIfChanged whether work was left. A false answer straight after a
 * frame therefore means that the frame itself did the layout.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UiTestScene.h"

using namespace platform;

namespace {

// A canvas with a panel anchored to the top and a button inside it, laid out once.
struct LaidOutTree {
  // The initialisers run in the order the fields are declared below, and each needs an earlier
  // one: the canvas comes from canvasObject, the panel hangs under it and the button under the
  // panel. Reordering the fields would use a reference before it is bound.
  explicit LaidOutTree(uitest::UiScene& scene)
      : canvasObject(scene.MakeCanvas()), canvas(*canvasObject.GetComponent<Canvas>()),
        panel(scene.Element(canvasObject, "panel", {0, 1}, {1, 1}, {-100, 400}, {0, -250})),
        button(scene.Element(panel, "button", {0.5f, 0}, {0.5f, 0}, {300, 120}, {0, 80})) {
    scene.Frame();
  }
  GameObject& canvasObject;
  Canvas& canvas;
  GameObject& panel;
  GameObject& button;
};

// What a layout from scratch puts in every transform of the tree.
std::vector<Vector3> Positions(const LaidOutTree& t) {
  return {t.canvasObject.transform().localPosition(), t.panel.transform().localPosition(),
          t.button.transform().localPosition()};
}

struct ChangeCase {
  std::string name;
  std::function<void(uitest::UiScene&, LaidOutTree&)> change;
};

class CanvasLayoutChangeTest : public ::testing::TestWithParam<ChangeCase> {};

// Nothing changed: no layout. Each kind of change: one layout, that leaves the tree as a layout
// from scratch would, and none again on the frame after.
TEST_P(CanvasLayoutChangeTest, ATreeIsLaidOutAgainOnlyAfterItChanged) {
  uitest::UiScene scene(540, 960);
  LaidOutTree tree(scene);
  EXPECT_FALSE(tree.canvas.LayoutIfChanged());
  scene.Frame();
  EXPECT_FALSE(tree.canvas.LayoutIfChanged());

  GetParam().change(scene, tree);
  EXPECT_TRUE(tree.canvas.LayoutIfChanged());
  EXPECT_FALSE(tree.canvas.LayoutIfChanged());
  // The positions are copied first, because the full Layout below writes to the same transforms.
  // An element that the incremental pass missed or misplaced shows up as a difference.
  const std::vector<Vector3> incremental = Positions(tree);
  tree.canvas.Layout();
  EXPECT_EQ(incremental, Positions(tree));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CanvasLayoutChangeTest,
    ::testing::Values(
        ChangeCase{"ScreenSize", [](auto&, auto&) { Screen::SetSize(1080, 1920); }},
        ChangeCase{"CanvasReference",
                   [](auto&, auto& tree) {
                     tree.canvas.referenceResolution = {720, 1280};
                   }},
        ChangeCase{"SizeDelta",
                   [](auto&, auto& tree) {
                     // The parameters are auto, so the type of tree depends on a template argument
                     // and the call needs the word template. The panel's two anchors share y = 1,
                     // so sizeDelta.y is its whole height, which goes from 400 to 500 units.
                     tree.panel.template GetComponent<RectTransform>()->sizeDelta.y = 500;
                   }},
        ChangeCase{"Anchors",
                   [](auto&, auto& tree) {
                     auto* rt = tree.button.template GetComponent<RectTransform>();
                     rt->anchorMin = rt->anchorMax = {1, 1};
                   }},
        ChangeCase{
            "AnchoredPosition",
            [](auto&, auto& tree) {
              tree.button.template GetComponent<RectTransform>()->anchoredPosition = {40, 10};
            }},
        ChangeCase{"TransformMovedByCode",
                   [](auto&, auto& tree) {
                     tree.button.transform().setLocalPosition({5, 6, 0});
                   }},
        ChangeCase{"ChildAdded",
                   [](auto& ui, auto& tree) {
                     ui.Element(tree.panel, "badge", {1, 1}, {1, 1}, {50, 50});
                   }},
        ChangeCase{
            "ChildMovedOut",
            [](auto&, auto& tree) { tree.button.transform().SetParent(&tree.canvasObject); }},
        ChangeCase{"ActiveFlag", [](auto&, auto& tree) { tree.button.SetActive(false); }},
        ChangeCase{"ComponentAdded",
                   [](auto&, auto& tree) { tree.button.template AddComponent<Image>(); }}),
    [](const ::testing::TestParamInfo<ChangeCase>& param) { return param.param.name; });

TEST(CanvasLayoutTest, TheFrameLaysOutADestroyedChildsParentAndStillMovesWithTheScreen) {
  uitest::UiScene scene(540, 960);
  LaidOutTree tree(scene);
  auto* badge = &scene.Element(tree.panel, "badge", {1, 1}, {1, 1}, {50, 50});
  scene.Frame();
  EXPECT_FALSE(tree.canvas.LayoutIfChanged());
  Destroy(*badge);
  scene.Frame(); // gone at the end of this frame
  scene.Frame();
  EXPECT_FALSE(tree.canvas.LayoutIfChanged());

  const Rect before = tree.button.GetComponent<RectTransform>()->GetScreenRect();
  Screen::SetSize(1080, 1920);
  scene.Frame();
  EXPECT_FALSE(tree.canvas.LayoutIfChanged()); // the frame did it
  const Rect after = tree.button.GetComponent<RectTransform>()->GetScreenRect();
  // The scale factor goes from 0.5 to 1. The button is 300 units wide with its lower edge at 1920
  // - 250 - 200 + 80 - 60 = 1490 units, so its rectangle goes from width 150 and y 745 to width
  // 300 and y 1490.
  EXPECT_FLOAT_EQ(after.width, 2 * before.width);
  EXPECT_FLOAT_EQ(after.y, 2 * before.y);
}

TEST(CanvasLayoutTest, RootCanvasesAreTheLiveTopCanvasesBySortingOrderThenWaking) {
  uitest::UiScene scene;
  auto& a = *scene.MakeCanvas().GetComponent<Canvas>();
  auto& b = *scene.MakeCanvas().GetComponent<Canvas>();
  auto& c = *scene.MakeCanvas().GetComponent<Canvas>();
  auto& nestedObject = scene.FullScreen(a.gameObject(), "nested");
  auto& nested = nestedObject.AddComponent<Canvas>();
  // b was made second, but its lower order puts it first; a and c tie and keep the order they woke
  // in. nested sits inside a, a live canvas, so it is no root.
  b.sortingOrder = -1;
  scene.Frame();
  EXPECT_EQ(Canvas::RootCanvases(), (std::vector<Canvas*>{&b, &a, &c}));

  c.gameObject().SetActive(false);
  a.setEnabled(false);
  // A disabled canvas is none: the one inside it stands on its own.
  EXPECT_EQ(Canvas::RootCanvases(), (std::vector<Canvas*>{&b, &nested}));
  a.setEnabled(true);
  // Destroy takes effect in the frame below. c is still inactive and nested is inside an enabled
  // canvas again, which leaves a alone.
  Destroy(b.gameObject());
  scene.Frame();
  EXPECT_EQ(Canvas::RootCanvases(), (std::vector<Canvas*>{&a}));
}

} // namespace
