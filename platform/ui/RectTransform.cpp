/*
 * Computes UI rectangles and keeps the two forms of an element's place in agreement. Sizes are
 * worked out on demand by rect(), which climbs through the parents' rectangles, up to the canvas
 * root if they reach it. Places are stored, and LayoutSelf uses the values of its last run to tell
 * which form changed. GetScreenRect lays out first, then maps the local rectangle through the
 * Transform's world position and scale.
 */
#include "platform/ui/RectTransform.h"

#include <algorithm>

#include "platform/engine/GameObject.h"
#include "platform/render/Screen.h"
#include "platform/ui/Canvas.h"

namespace platform {
namespace {
Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
} // namespace

RectTransform& RectTransform::Get(GameObject& object) {
  if (auto* rt = object.GetComponent<RectTransform>()) return *rt;
  return object.AddComponent<RectTransform>();
}

void RectTransform::Stretch() {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  sizeDelta = {0, 0};
  anchoredPosition = {0, 0};
}

bool RectTransform::isCanvasRoot() const {
  return !gameObject().transform().parent() && GetComponent<Canvas>() != nullptr;
}

Rect RectTransform::rect() const {
  Vector2 size;
  if (isCanvasRoot()) {
    float s = GetComponent<Canvas>()->scaleFactor();
    // A 1920x1080 screen at scale factor 2 is 960x540 canvas units.
    size = {static_cast<float>(Screen::width()) / s, static_cast<float>(Screen::height()) / s};
  } else {
    Vector2 parentSize;
    if (GameObject* p = gameObject().transform().parent())
      if (auto* prt = p->GetComponent<RectTransform>()) parentSize = prt->rect().size();
    // In a 400x300 parent, anchors 0 to 1 with `sizeDelta` -20 give 380x280; with equal anchors
    // the size is `sizeDelta` alone.
    size = Scale(parentSize, anchorMax - anchorMin) + sizeDelta;
  }
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Vector2 RectTransform::ReferencePointInParent() const {
  Rect pr;
  if (GameObject* p = gameObject().transform().parent())
    if (auto* prt = p->GetComponent<RectTransform>()) pr = prt->rect();
  Vector2 lo{pr.x + anchorMin.x * pr.width, pr.y + anchorMin.y * pr.height};
  Vector2 hi{pr.x + anchorMax.x * pr.width, pr.y + anchorMax.y * pr.height};
  return lo + Scale(hi - lo, pivot);
}

void RectTransform::LayoutSelf() {
  Transform& t = transform();
  Vector3 local = t.localPosition();
  if (isCanvasRoot()) {
    // The canvas sits on the screen like an overlay: pixels are its world units.
    float s = GetComponent<Canvas>()->scaleFactor();
    Vector3 at{pivot.x * static_cast<float>(Screen::width()),
               pivot.y * static_cast<float>(Screen::height()), local.z};
    if (!(local == at)) t.setLocalPosition(at);
    Vector3 scale = t.localScale();
    if (scale.x != s || scale.y != s) t.setLocalScale({s, s, scale.z});
    return;
  }
  GameObject* parent = gameObject().transform().parent();
  if (!parent || !parent->GetComponent<RectTransform>()) {
    // Nothing to anchor to: the Transform alone places the element.
    anchoredPosition = local.xy();
    return;
  }
  Vector2 ref = ReferencePointInParent();
  // Before the first layout the remembered values mean nothing, hence `laidOut_`. With the
  // reference point at 10 and the Transform moved to 60, `anchoredPosition` becomes 50.
  if (laidOut_ && anchoredPosition == lastAnchored_ && !(local == lastLocal_))
    anchoredPosition = local.xy() - ref; // code moved the Transform since the last layout
  Vector3 want{ref.x + anchoredPosition.x, ref.y + anchoredPosition.y, local.z};
  if (!(local == want)) t.setLocalPosition(want);
  lastLocal_ = want;
  lastAnchored_ = anchoredPosition;
  laidOut_ = true;
}

void RectTransform::Layout() {
  // The climb ends at the first parent without a rectangle.
  if (GameObject* p = gameObject().transform().parent())
    if (auto* prt = p->GetComponent<RectTransform>()) prt->Layout();
  LayoutSelf();
}

Rect RectTransform::GetScreenRect() {
  Layout();
  Vector3 pos = transform().position();
  Vector3 s = transform().lossyScale();
  Rect r = rect();
  // A negative scale swaps the edges: position 200, scale -1 and a local span of -50 to 50 give
  // 250 and 150, which the minimum and absolute value turn into x 150, width 100.
  float x0 = pos.x + r.x * s.x, x1 = pos.x + r.xMax() * s.x;
  float y0 = pos.y + r.y * s.y, y1 = pos.y + r.yMax() * s.y;
  return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
}

} // namespace platform
