#include "game/ScaleTo.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"

namespace game {

using namespace platform;

void ScaleTo::Start() { transform().setLocalScale(starScale); }

void ScaleTo::Update() {
  if (_timer / duration > 1) {
    transform().setLocalScale(endScale);
    Destroy(*this);
    return;
  }
  _timer += Time::deltaTime();
  transform().setLocalScale(Lerp(starScale, endScale, _timer / duration));
}

} // namespace game
