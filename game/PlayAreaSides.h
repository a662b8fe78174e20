#pragma once

#include "platform/engine/Component.h"
#include "platform/render/SpriteRenderer.h"

namespace game {

class GBowl;

// On a screen wider than the play area, a light shade over the background beside the walls, so
// that the bowl's edges show; nothing on a screen the bowl fills.
class PlayAreaSides : public platform::Component {
public:
  platform::Ref<GBowl> bowl;
  platform::Ref<platform::SpriteRenderer> left;
  platform::Ref<platform::SpriteRenderer> right;

  void LateUpdate() override;
};

} // namespace game
