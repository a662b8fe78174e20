#include "game/MoveToPosition.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"

namespace game {

using namespace platform;

void MoveToPosition::Update() {
  // The end test looks at the clock before it advances, and is strict.
  if (_timer / duration > 1) {
    transform().setPosition({endPosition.x, endPosition.y, 0});
    Destroy(*this);
    return;
  }
  _timer += Time::deltaTime();
  transform().setPosition(Lerp(Vector3(starPosition), Vector3(endPosition), _timer / duration));
}

} // namespace game
