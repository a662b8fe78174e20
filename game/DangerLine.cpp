/*
 * Reads the danger zone's list of timed fruits once a frame and turns the longest stay into what
 * the player sees. SecondsLeft reduces the list to one number, whose sign then decides both the
 * line's alpha and whether the label shows. The timers are only read here; DeathZone::LateUpdate
 * advances them.
 */
#include "game/DangerLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/DeathZone.h"
#include "game/GFruit.h"
#include "game/GameManager.h"
#include "platform/engine/GameObject.h"
#include "platform/render/Camera.h"
#include "platform/render/Screen.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

namespace game {

using namespace platform;

float DangerLine::SecondsLeft() const {
  if (!zone || !zone->gameObject().activeInHierarchy() || !GameManager::Playing()) return -1;
  // Starts below zero so that a fruit that has just entered, at 0 seconds, still counts as timed.
  // With maxDuration 3 and stays of 0.5 and 1.2 the result is 1.8.
  float longest = -1;
  for (auto& [fruit, seconds] : zone->gFruitInZone)
    if (fruit) longest = std::max(longest, seconds);
  return longest < 0 ? -1 : std::max(0.0f, zone->maxDuration - longest);
}

void DangerLine::LateUpdate() {
  const Vector3 at = zone->transform().position();
  transform().setPosition({at.x, at.y, 0});
  const float left = SecondsLeft();
  if (auto* sprite = gameObject().GetComponent<SpriteRenderer>())
    sprite->color.a = left >= 0 ? brightAlpha : faintAlpha;
  if (!timer) return;
  const bool show = left >= 0;
  if (timer->enabled() != show) timer->setEnabled(show);
  if (!show) return;
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(left));
  timer->setText(text);
  // Beside the line, at its height on screen, in the timer's canvas units.
  Camera* cam = Camera::main();
  Canvas* canvas = nullptr;
  // The nearest Canvas up the label's parents gives the scale from screen to canvas units: a
  // height of 960 at scale 0.5 becomes 1920.
  for (GameObject* o = &timer->gameObject(); o && !canvas; o = o->transform().parent())
    canvas = o->GetComponent<Canvas>();
  if (!cam || !canvas) return;
  const Vector3 screen = cam->WorldToScreenPoint(at);
  // The label is anchored at the bottom of the play area, which is the screen's bottom.
  RectTransform& rect = timer->rectTransform();
  rect.anchoredPosition.y = screen.y / canvas->scaleFactor() + rect.sizeDelta.y / 2;
}

} // namespace game
