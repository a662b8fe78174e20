#pragma once

namespace platform {
class GameObject;
}
namespace game {
class SoundToggles;
}

namespace scenes {

// The sound and music switches on the pause panel. Their handler lives on the always shown
// canvas, so the stored choices apply from the start screen on.
game::SoundToggles& BuildSoundToggles(platform::GameObject& canvas, platform::GameObject& panel);

} // namespace scenes
