#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"
#include "platform/ui/Text.h"

namespace game {

class BarFill;

// The end screen: final score, congratulation and new-record displays, score bar.
class EndGame : public platform::Component {
public:
  platform::Ref<platform::Text> finalScore;
  platform::Ref<platform::GameObject> congrats;
  platform::Ref<platform::GameObject> newRecord;
  platform::Ref<BarFill> barFill;
  platform::Ref<platform::Text> bestScore; // "Best 2703", beside the final score

  void ShowBestScore(int best);

  void HideCongrats(bool boul);
};

} // namespace game
