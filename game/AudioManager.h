#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/Sound.h"
#include "platform/engine/Component.h"

namespace game {

// Plays the game's sounds by name, each with a little random variation. One lives for the run.
class AudioManager : public platform::Component {
public:
  static AudioManager* instance;
  std::shared_ptr<platform::AudioMixerGroup> mixerGroup;
  std::vector<Sound> sounds;

  static void play(const std::string& sound);
  void Play(const std::string& sound);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
};

} // namespace game
