/*
 * Turns pointer inputs into handler calls on UI objects. Down finds the object under the point and
 * stores a press target and a drag target for the pointer id. Move and Up act on those stored
 * targets, whatever is under the pointer by then, though Up casts again to decide on a click.
 * Handlers may destroy objects, so targets are kept as refs and fetched anew at each event.
 */
#include "platform/ui/EventSystem.h"

#include "platform/engine/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/IDragHandler.h"
#include "platform/ui/IPointerClickHandler.h"
#include "platform/ui/IPointerDownHandler.h"
#include "platform/ui/IPointerUpHandler.h"
#include "platform/ui/InputField.h"

namespace platform {
namespace {
// Disabled or inactive components do not count, so the search in FindHandler goes on to the
// parent.
template <class H> bool Handles(const GameObject& o) {
  for (auto& c : o.components())
    if (dynamic_cast<H*>(c.get()) && c->isActiveAndEnabled()) return true;
  return false;
}

// The hit object or the nearest parent of it with a handler of kind H.
template <class H> GameObject* FindHandler(GameObject* start) {
  for (GameObject* o = start; o; o = o->transform().parent())
    if (Handles<H>(*o)) return o;
  return nullptr;
}

template <class H, class F> void Execute(GameObject* target, const char* hook, F&& call) {
  if (!target || target->IsDestroyed()) return;
  auto components = target->components(); // a handler may add or remove components
  for (auto& c : components) {
    auto* h = dynamic_cast<H*>(c.get());
    // Tested at each component's turn, since an earlier handler in the loop may have disabled it.
    if (!h || !c->isActiveAndEnabled()) continue;
    Engine::Guard(*c, hook, [&] { call(*h); });
  }
}

// An object counts as within itself, and a null one is within nothing, so pressing empty space
// takes the focus from an input field.
bool IsSelfOrChildOf(GameObject* o, GameObject* ancestor) {
  for (; o; o = o->transform().parent())
    if (o == ancestor) return true;
  return false;
}

Ref<GameObject> RefOf(GameObject* o) { return o ? o->ref() : Ref<GameObject>(); }
} // namespace

GameObject* EventSystem::Raycast(Vector2 screenPoint) {
  std::vector<Graphic*> graphics;
  for (Canvas* canvas : Canvas::RootCanvases()) canvas->CollectGraphics(graphics);
  // The graphics are in drawing order, so walking backwards meets the topmost first. One that is
  // no raycast target lets the point through to those beneath.
  for (auto it = graphics.rbegin(); it != graphics.rend(); ++it)
    if ((*it)->raycastTarget && (*it)->Raycast(screenPoint)) return &(*it)->gameObject();
  return nullptr;
}

void EventSystem::Process(const std::vector<PointerInput>& inputs) {
  for (const PointerInput& input : inputs) Process(input);
}

void EventSystem::Process(const PointerInput& input) {
  switch (input.kind) {
  case PointerInput::Kind::Down:
    Down(input.pointerId, input.position);
    break;
  case PointerInput::Kind::Move:
    Move(input.pointerId, input.position);
    break;
  case PointerInput::Kind::Up:
    Up(input.pointerId, input.position, true);
    break;
  }
}

void EventSystem::Down(int id, Vector2 position) {
  // A press whose release was lost ends quietly before the new one begins.
  if (pointers_.count(id)) Up(id, pointers_[id].data.position, false);
  GameObject* hit = Raycast(position);
  if (InputField* field = InputField::Focused();
      field && !IsSelfOrChildOf(hit, &field->gameObject()))
    field->DeactivateInputField();

  Pointer p;
  p.data = {id, position, position, {0, 0}, false};
  // The nearest down handler takes the press; a click handler is looked for only without one, so
  // that an object handling clicks alone can still be pressed.
  GameObject* press = FindHandler<IPointerDownHandler>(hit);
  if (press) {
    Execute<IPointerDownHandler>(press, "OnPointerDown",
                                 [&](IPointerDownHandler& h) { h.OnPointerDown(p.data); });
  } else {
    press = FindHandler<IPointerClickHandler>(hit);
  }
  p.press = RefOf(press);
  // Searched apart from the press target: a button inside a draggable area can take the press
  // while the area takes the drag.
  p.drag = RefOf(FindHandler<IDragHandler>(hit));
  pointers_[id] = p;
}

void EventSystem::Move(int id, Vector2 position) {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return; // hovering: nothing takes it
  Pointer& p = it->second;
  // Has to be computed before the stored position is overwritten.
  p.data.delta = position - p.data.position;
  p.data.position = position;
  GameObject* drag = p.drag.get();
  if (!drag) return;
  if (!p.data.dragging) {
    Vector2 moved = position - p.data.pressPosition;
    // Compares squares, measured from the press position. With a threshold of 10, two moves of 6
    // the same way give 6, which returns, then 12, which starts the drag; the first OnDrag carries
    // a delta of 6, the last step only.
    if (moved.x * moved.x + moved.y * moved.y < dragThreshold * dragThreshold) return;
    p.data.dragging = true;
    // A drag taken by another element than the pressed one releases the press (a button inside
    // a dragged area stops looking pressed).
    if (GameObject* press = p.press.get(); press && press != drag) {
      Execute<IPointerUpHandler>(press, "OnPointerUp",
                                 [&](IPointerUpHandler& h) { h.OnPointerUp(p.data); });
      // Emptied so that Up sends neither a second OnPointerUp nor a click.
      p.press = {};
    }
  } else if (p.data.delta == Vector2{0, 0}) {
    return;
  }
  // The handlers get a copy, so what they write into it does not reach the stored pointer.
  PointerEventData data = p.data;
  Execute<IDragHandler>(drag, "OnDrag", [&](IDragHandler& h) { h.OnDrag(data); });
}

void EventSystem::Up(int id, Vector2 position, bool overElement) {
  auto it = pointers_.find(id);
  if (it == pointers_.end()) return;
  Pointer p = it->second;
  // Erased before any handler runs, so the pointer is forgotten whichever way this returns.
  pointers_.erase(it);
  p.data.delta = position - p.data.position;
  p.data.position = position;
  GameObject* press = p.press.get();
  if (!press) return;
  Execute<IPointerUpHandler>(press, "OnPointerUp",
                             [&](IPointerUpHandler& h) { h.OnPointerUp(p.data); });
  // The target is checked again because OnPointerUp may have destroyed it. A drag, or a press
  // whose release was lost, makes no click.
  if (!overElement || p.data.dragging || press->IsDestroyed()) return;
  // The click needs the release to lead to the pressed object: sliding off a button before letting
  // go cancels it.
  if (FindHandler<IPointerClickHandler>(Raycast(position)) == press)
    Execute<IPointerClickHandler>(press, "OnPointerClick",
                                  [&](IPointerClickHandler& h) { h.OnPointerClick(p.data); });
}

} // namespace platform
