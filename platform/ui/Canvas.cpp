#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/render/Screen.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace platform {
namespace {
bool HasCanvasAbove(const GameObject &object) {
  for (GameObject *p = object.transform().parent(); p; p = p->transform().parent())
    if (auto *c = p->GetComponent<Canvas>(); c && c->enabled())
      return true;
  return false;
}

void Collect(const GameObject &object, std::vector<Graphic *> &out) {
  if (!object.activeInHierarchy() || object.IsDestroyed())
    return;
  for (auto &c : object.components())
    if (auto *g = dynamic_cast<Graphic *>(c.get()); g && g->enabled() && !g->IsDestroyed())
      out.push_back(g);
  for (GameObject *child : object.transform().children())
    Collect(*child, out);
}

void LayoutTree(GameObject &object) {
  if (object.IsDestroyed())
    return;
  if (auto *rt = object.GetComponent<RectTransform>())
    rt->LayoutSelf();
  for (GameObject *child : object.transform().children())
    LayoutTree(*child);
}
} // namespace

void Canvas::Awake() { RectTransform::Get(gameObject()); }

float Canvas::ScaleFactorFor(Vector2 screen, Vector2 reference, float matchWidthOrHeight) {
  if (!(reference.x > 0) || !(reference.y > 0))
    return 1;
  // Blending the logarithms keeps a 2x wider and 2x shorter screen at scale 1 when half-matched.
  float logWidth = std::log2(std::max(screen.x, 1.0f) / reference.x);
  float logHeight = std::log2(std::max(screen.y, 1.0f) / reference.y);
  return std::exp2(Lerp(logWidth, logHeight, matchWidthOrHeight));
}

float Canvas::scaleFactor() const {
  return ScaleFactorFor({static_cast<float>(Screen::width()), static_cast<float>(Screen::height())},
                        referenceResolution, matchWidthOrHeight);
}

std::vector<Canvas *> Canvas::RootCanvases() {
  Engine *engine = Engine::TryCurrent();
  if (!engine)
    return {};
  // Which canvases are roots changes only with the scene; their order is read afresh.
  static uint64_t version = 0;
  static std::vector<Canvas *> roots;
  if (version != Engine::sceneVersion()) {
    version = Engine::sceneVersion();
    roots.clear();
    for (Canvas *c : engine->FindObjectsOfType<Canvas>())
      if (c->enabled() && !HasCanvasAbove(c->gameObject()))
        roots.push_back(c);
  }
  std::vector<Canvas *> out = roots;
  std::stable_sort(out.begin(), out.end(),
                   [](Canvas *a, Canvas *b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

void Canvas::CollectGraphics(std::vector<Graphic *> &out) const { Collect(gameObject(), out); }

void Canvas::Layout() { LayoutTree(gameObject()); }

} // namespace platform
