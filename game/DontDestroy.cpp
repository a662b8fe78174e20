/*
 * Marks the whole object, not just this component, on waking.
 */
#include "game/DontDestroy.h"

#include "platform/engine/Engine.h"

namespace game {
void DontDestroy::Awake() { platform::DontDestroyOnLoad(gameObject()); }
} // namespace game
