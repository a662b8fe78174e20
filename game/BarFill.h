#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Vector.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"

namespace game {

// Animates the end screen's score bar: fill, blue marker and counting label over one second,
// then the gold marker at the previous best score. The label counts up to the score it was
// given, the round's final one.
class BarFill : public platform::Component {
public:
  static constexpr int FullBarScore = 2500;

  platform::Ref<platform::RectTransform> blueBar;
  platform::Ref<platform::RectTransform> goldBar;
  platform::Ref<platform::Image> barFillImage;
  platform::Ref<platform::RectTransform> rectTransform;

  void Start() override;
  void Update() override;
  void SetBarFill(int score, int bestScore);

private:
  float Width() const;
  float PointOf(float share) const { return share * Width() - Width() / 2; }

  platform::Vector2 _blueBarInitPosition;
  float _timer = 1;
  int _score = 0;
  float _percentScore = 0;
  float _percentBestScore = 0;
  bool _once = false;
};

} // namespace game
