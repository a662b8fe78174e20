#pragma once

#include "platform/engine/Component.h"

namespace game {

class DeathZone;

// Ticks while a fruit sits in the danger zone with its timer running: one tick each `period`
// seconds of the longest stay, rising in pitch as the limit nears. A fruit that only rolls
// through the zone stays under the first period and makes no sound.
class DangerTick : public platform::Component {
public:
  platform::Ref<DeathZone> zone;
  float period = 0.5f;

  void LateUpdate() override;

private:
  int _ticked = 0; // ticks played for the current stay
};

} // namespace game
