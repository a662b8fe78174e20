#pragma once

#include <map>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/InputQueue.h"
#include "platform/engine/Ref.h"
#include "platform/ui/PointerEventData.h"

namespace platform {

// Turns raw pointer input into handler calls on UI elements. A press goes to the topmost hit
// element (the last drawn raycast target), or the nearest parent of it, that has a down handler,
// else a click handler; drags go to the nearest with a drag handler once the pointer has moved
// `dragThreshold` pixels from the press; the release goes to the pressed element, and a click
// follows when it is released over that same element without a drag.
class EventSystem {
public:
  float dragThreshold = 10;

  void Process(const std::vector<PointerInput>& inputs);
  void Process(const PointerInput& input);

  // The object of the topmost raycast target at `screenPoint`, or null.
  static GameObject* Raycast(Vector2 screenPoint);
  bool IsPointerPressed(int pointerId) const { return pointers_.count(pointerId) > 0; }
  // Forgets every press (a scene change, for instance) without sending anything.
  void Reset() { pointers_.clear(); }

private:
  struct Pointer {
    Ref<GameObject> press;
    Ref<GameObject> drag;
    PointerEventData data;
  };
  void Down(int id, Vector2 position);
  void Move(int id, Vector2 position);
  void Up(int id, Vector2 position, bool overElement);

  std::map<int, Pointer> pointers_;
};

} // namespace platform
