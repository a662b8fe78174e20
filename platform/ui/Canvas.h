#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"
#include "platform/ui/LayoutSnapshot.h"

namespace platform {

class Graphic;

// The root of a UI tree drawn over the world. Its children are laid out in canvas units, which
// scale with the screen from `referenceResolution`: the scale follows the width at
// `matchWidthOrHeight` 0, the height at 1, and a geometric blend in between.
class Canvas : public Component {
public:
  Vector2 referenceResolution{1080, 1920};
  float matchWidthOrHeight = 0;
  // Instead of the blend: the reference fits inside the screen, at the smaller of the width's and
  // the height's scale, so a layout made for the reference never runs off a screen of any shape.
  bool expand = false;
  // Canvases draw in increasing order, equal orders in creation order; later ones are on top.
  int sortingOrder = 0;

  ~Canvas() override;
  void Awake() override;

  // Screen pixels per canvas unit for the current screen size.
  float scaleFactor() const;
  static float ScaleFactorFor(Vector2 screen, Vector2 reference, float matchWidthOrHeight,
                              bool expand = false);

  // Active root canvases of the running engine in drawing order. Canvases keep a list of
  // themselves from Awake on, so this looks at canvases only, not at every object.
  static std::vector<Canvas*> RootCanvases();
  // The enabled graphics of this canvas's active tree in drawing order: parents before children,
  // children in hierarchy order.
  void CollectGraphics(std::vector<Graphic*>& out) const;
  // Writes the layout of the whole tree into the transforms (positions follow the screen size).
  void Layout();
  // The same, only when the screen size, a rectangle, a transform, the tree or an object's
  // active flag changed since the last layout of this canvas. True when it laid out.
  bool LayoutIfChanged();

private:
  LayoutSnapshot::Inputs LayoutInputs() const;

  uint64_t awakeSerial_ = 0; // ties in sortingOrder draw in the order canvases woke
  LayoutSnapshot laidOut_;
};

} // namespace platform
