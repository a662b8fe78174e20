/*
 * Lets game code poll the pointer instead of handling events. The handlers store flags and the
 * last screen position, the getters read them during Update, and LateUpdate clears those that last
 * one frame.
 */
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"
#include "platform/render/Camera.h"
#include "platform/ui/PointerHandlers.h"
#include "platform/ui/RectTransform.h"

namespace game {

// Turns the play area's pointer events into flags the dropper polls: down, up, drag, click.
class HandeTouch : public platform::Component,
                   public platform::IPointerDownHandler,
                   public platform::IDragHandler,
                   public platform::IPointerUpHandler {
public:
  // Stays true for as long as the finger is held.
  bool down() const { return _down; }
  bool up() const { return _up; }
  bool drag() const { return _drag; }
  // True together with up(), but only if no drag came before the release.
  bool click() const { return _click; }
  // Converted by the main camera at each call, from the last recorded position, so it still works
  // in the frame of the release.
  platform::Vector2 wordPoint() const;
  platform::Ray ray() const;

  void OnPointerDown(platform::PointerEventData& eventData) override;
  void OnDrag(platform::PointerEventData& eventData) override;
  void OnPointerUp(platform::PointerEventData& eventData) override;

  void Start() override;
  void LateUpdate() override;

private:
  platform::Ref<platform::RectTransform> _rectTransform;
  bool _down = false;
  bool _up = false;
  bool _drag = false;
  bool _click = false;
  platform::Vector2 _pointer;
  platform::Vector2 _pointer0;
};

} // namespace game
