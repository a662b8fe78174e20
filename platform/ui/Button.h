#pragma once

#include "platform/engine/Component.h"
#include "platform/render/Color.h"
#include "platform/ui/IPointerClickHandler.h"
#include "platform/ui/IPointerDownHandler.h"
#include "platform/ui/IPointerUpHandler.h"
#include "platform/ui/UIEvent.h"

namespace platform {

// Calls `onClick` when tapped. It is hit through a Graphic on its object (or a child's); while
// pressed or not interactable that graphic is drawn tinted.
class Button : public Component,
               public IPointerDownHandler,
               public IPointerUpHandler,
               public IPointerClickHandler {
public:
  UIEvent<> onClick;
  bool interactable = true;
  Color normalColor = Color::white();
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  bool pressed() const { return pressed_; }
  // What the button's own graphic is multiplied by now.
  Color currentTint() const;

  void OnPointerDown(PointerEventData& eventData) override;
  void OnPointerUp(PointerEventData& eventData) override;
  void OnPointerClick(PointerEventData& eventData) override;
  void OnDisable() override { pressed_ = false; }

private:
  bool pressed_ = false;
};

} // namespace platform
