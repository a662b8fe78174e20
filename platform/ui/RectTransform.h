#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"
#include "platform/render/Rect.h"

namespace platform {

// The rectangle of a UI element inside its parent's rectangle. The anchors are fractions of the
// parent's rectangle; the element's size is the anchors' span plus `sizeDelta`, and its pivot sits
// `anchoredPosition` away from the anchors' reference point. Units are canvas units.
//
// The object's Transform holds the same place as `localPosition` (the pivot relative to the
// parent's pivot). Either may be written; the next layout takes whichever changed since the last
// one (`anchoredPosition` if both did) and rewrites the other, so a screen resize moves elements
// with their anchors. An element whose parent has no rectangle is placed by its Transform alone.
class RectTransform : public Component {
public:
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 sizeDelta{100, 100};
  Vector2 anchoredPosition{0, 0};

  // The object's RectTransform, added if it has none yet.
  static RectTransform& Get(GameObject& object);

  // Anchors at the parent's corners with no margin: the element fills its parent.
  void Stretch();

  // The rectangle in local units with the pivot at the origin.
  Rect rect() const;
  // The rectangle on screen in pixels (bottom-left origin), after laying out its parents.
  Rect GetScreenRect();
  bool ContainsScreenPoint(Vector2 screenPoint) { return GetScreenRect().Contains(screenPoint); }

  // Reconciles `anchoredPosition` and the Transform's local position (see above), parents first.
  void Layout();

  // The same for this element alone, its parents taken as laid out (the canvas goes top-down).
  void LayoutSelf();

  bool isCanvasRoot() const;

private:
  Vector2 ReferencePointInParent() const;

  bool laidOut_ = false;
  Vector3 lastLocal_{};
  Vector2 lastAnchored_{};
};

} // namespace platform
