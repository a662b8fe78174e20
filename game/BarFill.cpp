/*
 * Turns a score into a share of the full bar and plays it out over frames. SetBarFill stores the
 * shares and rewinds the timer; Update then animates until the timer reaches 1 and makes one last
 * pass, guarded by _once, that sets exact end values and shows the gold marker. Until SetBarFill
 * is called, Update does nothing.
 */
#include "game/BarFill.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/EndGame.h"
#include "game/GameManager.h"
#include "game/GameUI.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Time.h"

namespace game {

using namespace platform;

void BarFill::Start() {
  goldBar->gameObject().SetActive(false);
  barFillImage = RefTo(gameObject().GetComponent<Image>());
  rectTransform = RefTo(gameObject().GetComponent<RectTransform>());
  Vector3 p = blueBar->transform().localPosition();
  _blueBarInitPosition = {p.x, p.y};
}

float BarFill::Width() const { return rectTransform->rect().width; }

void BarFill::SetBarFill(int score, int bestScore) {
  goldBar->gameObject().SetActive(false);
  _score = score;
  // A score of 1250 gives 0.5, and anything above 2500 stays at 1 so the markers remain on the
  // bar.
  _percentScore = score > FullBarScore ? 1.0f : static_cast<float>(score) / FullBarScore;
  _percentBestScore =
      bestScore > FullBarScore ? 1.0f : static_cast<float>(bestScore) / FullBarScore;
  _timer = 0;
  _once = true;
}

void BarFill::Update() {
  if (_timer < 1) {
    barFillImage->fillAmount = Clamp01(_percentScore * _timer);
    // PointOf measures from the bar's centre: at width 400, a share of 0.75 lands at x = 100.
    Transform& blue = blueBar->transform();
    Vector3 target{PointOf(_percentScore), blue.localPosition().y, 0};
    blue.setLocalPosition(Lerp(Vector3(_blueBarInitPosition), target, _timer));
    _timer += Time::deltaTime();
    // Halves go to the even neighbour, as the label's count has always done.
    float shown = std::nearbyint(static_cast<float>(_score) * std::min(_timer, 1.0f));
    GameManager::GameUi().endGameUI->finalScore->setText(std::to_string(static_cast<int>(shown)));
    return;
  }
  if (!_once) return;
  // The last animated frame used a timer below 1, so fill and marker stopped just short of their
  // targets.
  barFillImage->fillAmount = _percentScore;
  Transform& blue = blueBar->transform();
  blue.setLocalPosition({PointOf(_percentScore), blue.localPosition().y, 0});
  goldBar->gameObject().SetActive(true);
  goldBar->transform().setLocalPosition({PointOf(_percentBestScore), blue.localPosition().y, 0});
  _once = false;
}

} // namespace game
