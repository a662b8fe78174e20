#pragma once

#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"

namespace game {

class GFruit;

// The danger zone near the top of the bowl: times every fruit inside it and ends the round when
// one stays longer than maxDuration.
class DeathZone : public platform::Component {
public:
  float maxDuration = 0;
  platform::Ref<platform::GameObject> lineZone;
  // The fruits inside, in the order they came in, with their seconds inside.
  std::vector<std::pair<platform::Ref<GFruit>, float>> gFruitInZone;

  platform::ContactHooks contactHooks() const override { return platform::ContactHooks::Trigger; }
  void OnTriggerEnter2D(platform::Collider2D& other) override;
  void OnTriggerExit2D(platform::Collider2D& other) override;
  void LateUpdate() override;
  float SecondsOf(const GFruit& fruit) const;

private:
  std::vector<std::pair<platform::Ref<GFruit>, float>>::iterator Find(const GFruit* fruit);
};

} // namespace game
