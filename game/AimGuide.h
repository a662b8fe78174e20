#pragma once

#include "platform/engine/Component.h"

namespace game {

class GBowl;
class GFruitCreator;

// A faint vertical line from the waiting fruit down to what it would land on first (a fruit of
// the pile or the floor), hidden while no fruit waits or the hammer is armed.
class AimGuide : public platform::Component {
public:
  platform::Ref<GFruitCreator> dropper;
  platform::Ref<GBowl> bowl;
  float width = 0.06f; // world units

  void LateUpdate() override;
  // The y where a fruit of radius r dropped at x first meets the pile or the floor.
  float LandingY(float x, float r) const;
};

} // namespace game
