#pragma once

#include "platform/engine/Component.h"
#include "platform/ui/Text.h"

namespace game {

class DeathZone;

// The danger line as the player sees it: always there, faint, at the zone's height (raised after
// a ladder); bright while a fruit's timer runs, with the seconds left shown beside it.
class DangerLine : public platform::Component {
public:
  platform::Ref<DeathZone> zone;
  platform::Ref<platform::Text> timer; // a HUD label, moved to the line's height
  float faintAlpha = 0.35f;
  float brightAlpha = 1;

  void LateUpdate() override;
  // The seconds left of the fruit nearest its limit, or a negative number while none is timed.
  float SecondsLeft() const;
};

} // namespace game
