#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/render/Screen.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace platform {
namespace {
bool HasCanvasAbove(const GameObject& object) {
  for (GameObject* p = object.transform().parent(); p; p = p->transform().parent())
    if (auto* c = p->GetComponent<Canvas>(); c && c->enabled()) return true;
  return false;
}

void Collect(const GameObject& object, std::vector<Graphic*>& out) {
  if (!object.activeInHierarchy() || object.IsDestroyed()) return;
  for (auto& c : object.components())
    if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->enabled() && !g->IsDestroyed())
      out.push_back(g);
  for (GameObject* child : object.transform().children()) Collect(*child, out);
}

// Every canvas that has woken and not yet gone, in the order they woke. Never destroyed, so a
// canvas that outlives the statics (an engine torn down at exit) can still leave it.
std::vector<Canvas*>& Registry() {
  static auto* canvases = new std::vector<Canvas*>();
  return *canvases;
}
uint64_t g_nextAwakeSerial = 1;

void LayoutTree(GameObject& object) {
  if (object.IsDestroyed()) return;
  if (auto* rt = object.GetComponent<RectTransform>()) rt->LayoutSelf();
  for (GameObject* child : object.transform().children()) LayoutTree(*child);
}
} // namespace

void Canvas::Awake() {
  RectTransform::Get(gameObject());
  if (awakeSerial_ == 0) {
    awakeSerial_ = g_nextAwakeSerial++;
    Registry().push_back(this);
  }
}

Canvas::~Canvas() {
  if (awakeSerial_ != 0) std::erase(Registry(), this);
}

float Canvas::ScaleFactorFor(Vector2 screen, Vector2 reference, float matchWidthOrHeight,
                             bool expand) {
  if (!(reference.x > 0) || !(reference.y > 0)) return 1;
  if (expand)
    return std::min(std::max(screen.x, 1.0f) / reference.x, std::max(screen.y, 1.0f) / reference.y);
  // Blending the logarithms keeps a 2x wider and 2x shorter screen at scale 1 when half-matched.
  float logWidth = std::log2(std::max(screen.x, 1.0f) / reference.x);
  float logHeight = std::log2(std::max(screen.y, 1.0f) / reference.y);
  return std::exp2(Lerp(logWidth, logHeight, matchWidthOrHeight));
}

float Canvas::scaleFactor() const {
  return ScaleFactorFor({static_cast<float>(Screen::width()), static_cast<float>(Screen::height())},
                        referenceResolution, matchWidthOrHeight, expand);
}

std::vector<Canvas*> Canvas::RootCanvases() {
  std::vector<Canvas*> out;
  if (!Engine::TryCurrent()) return out;
  // In waking order, as the objects were made: equal sorting orders keep it.
  for (Canvas* c : Registry()) {
    const GameObject& o = c->gameObject();
    if (!o.IsDestroyed() && o.activeInHierarchy() && !c->IsDestroyed() && c->enabled() &&
        !HasCanvasAbove(o))
      out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

void Canvas::CollectGraphics(std::vector<Graphic*>& out) const { Collect(gameObject(), out); }

void Canvas::Layout() {
  LayoutTree(gameObject());
  laidOut_.Take(gameObject(), LayoutInputs());
}

bool Canvas::LayoutIfChanged() {
  if (laidOut_.Matches(gameObject(), LayoutInputs())) return false;
  Layout();
  return true;
}

LayoutSnapshot::Inputs Canvas::LayoutInputs() const {
  return {Screen::width(), Screen::height(), referenceResolution, matchWidthOrHeight, expand};
}

} // namespace platform
