/*
 * Supplies the fruit of a round: one fruit waits above the bowl, follows the pointer or the keys,
 * glides to its target and is released, and the same coroutine then makes its successor.
 * nextGFruit is what the input paths share; it is null during a throw, which keeps a second drop
 * from starting. The hammer and the ladder work on the same bowl, while a repeating check shows or
 * hides the death zone by the height of the pile. Init clears the bowl and must run to begin a
 * round.
 */
#include "game/GFruitCreator.h"

#include <algorithm>
#include <string>

#include "game/AudioManager.h"
#include "game/DeathZone.h"
#include "game/GBowl.h"
#include "game/GFMarge.h"
#include "game/GFruit.h"
#include "game/GameManager.h"
#include "game/HandeTouch.h"
#include "game/Probabilte.h"
#include "game/SoundCues.h"
#include "game/SpriteIndex.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/Time.h"
#include "platform/physics2d/LayerMask.h"
#include "platform/physics2d/Physics2D.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/ui/Animator.h"

namespace game {

using namespace platform;

GFruitCreator* GFruitCreator::_instant = nullptr;

// The static functions work through _instant, so they need Start to have run and the object to be
// alive.
int GFruitCreator::maxIndex() { return _instant->maxFruitIndex; }
int GFruitCreator::maxFruitCreate() { return _instant->_maxFruitIndexCreate; }
void GFruitCreator::maxFruitCreate(int value) { _instant->_maxFruitIndexCreate = value; }

void GFruitCreator::Awake() {
  // The invoke calls find the check by this string, so it must match in each of them.
  RegisterMethod("CheckFruitIsInDangerHeight", [this] { CheckFruitIsInDangerHeight(); });
}

void GFruitCreator::Start() {
  _instant = this;
  InvokeRepeating("CheckFruitIsInDangerHeight", 1, 0.2f);
}

void GFruitCreator::OnDestroy() {
  if (_instant == this) _instant = nullptr;
}

int GFruitCreator::DrawKind() const {
  // The lower limit wins: with maxFruitCanCreate at 5, a round opens with GetRandValue(1), and a
  // limit raised to 7 still draws with 5.
  return Probabilte::GetRandValue(std::min(maxFruitCanCreate, _maxFruitIndexCreate));
}

int GFruitCreator::TakeKind() {
  const int kind = _nextKind;
  _nextKind = DrawKind();
  return kind;
}

void GFruitCreator::Reset() {
  StopCoroutine(_throwTask);
  StopCoroutine(_createTask);
  EndLadder();
  // The limit goes back to 1 before the draw, so the first kind does not come from the last
  // round's range.
  _maxFruitIndexCreate = 1;
  _nextKind = DrawKind();
  for (GFruit* fruit : FindObjectsOfType<GFruit>()) Destroy(fruit->gameObject());
  nextGFruit = nullptr;
}

void GFruitCreator::Init() {
  Reset();
  if (!nextGFruit) _createTask = StartCoroutine(CreateNextGFruit());
}

// Makes only the first fruit of a round; later ones come from the end of ThrowNextGfruit.
Task GFruitCreator::CreateNextGFruit() {
  co_await WaitForSeconds{delayToCreateFruit};
  nextGFruit = RefTo(&CreateFruit(TakeKind()));
  co_await NextFrame{};
}

GFruit& GFruitCreator::CreateFruit(int index, Vector2 starPosiiotn) {
  GameObject& made = Instantiate(_instant->_generatorFruit, {starPosiiotn.x, starPosiiotn.y, 0});
  GFruit& fruit = *made.GetComponent<GFruit>();
  fruit.index(index);
  return fruit;
}

GFruit& GFruitCreator::CreateFruit(int index) { return CreateFruit(index, bowl->nextFruitPos()); }

GFruit& GFruitCreator::CreateFruit() { return CreateFruit(DrawKind()); }

void GFruitCreator::ShowFruitStarLine(bool show) { bowl->deathZone->gameObject().SetActive(show); }

// Keeps the whole fruit between the walls. With walls at -2 and 2 and a radius of 0.5, a touch at
// 3 gives x = 1.5. In a space narrower than the fruit the right and upper limits win, being
// applied last.
Vector2 GFruitCreator::TargetPoint(float touchX, float r) const {
  const GBowl& b = *bowl;
  float x = touchX;
  if (x < b._Left_down.x + r) x = b._Left_down.x + r;
  if (x > b._right_down.x - r) x = b._right_down.x - r;
  float y = b.nextFruitPos().y;
  if (y < b._Left_down.y + r) y = b._Left_down.y + r;
  if (y > b._Left_up.y - r) y = b._Left_up.y - r;
  return {x, y};
}

void GFruitCreator::Update() {
  if (!touchHande) return;
  // Hammer mode takes the whole frame, so the tap that picks a fruit does not also drop the
  // waiting one.
  if (GameManager::HammerSelected()) {
    HammerStep();
    return;
  }
  GFruit* waiting = nextGFruit.get();
  if (!waiting) return;
  HandeTouch& touch = *touchHande;
  if (touch.down()) {
    Vector2 target = TargetPoint(touch.wordPoint().x, waiting->radius());
    Vector2 now = waiting->transform().position().xy();
    // Covers a share of the remaining distance each frame, about a sixth at 60 frames a second, so
    // the fruit trails the finger smoothly.
    waiting->transform().setPosition(Vector3(Lerp(now, target, 10 * Time::deltaTime())));
  }
  if (touch.up()) {
    // The throw aims at the release point, not at where the trailing fruit has got to; the glide
    // closes the gap.
    Vector2 target = TargetPoint(touch.wordPoint().x, waiting->radius());
    _throwTask = StartCoroutine(ThrowNextGfruit(target, 0.05f));
  }
}

void GFruitCreator::AimBy(float dx) {
  GFruit* waiting = nextGFruit.get();
  if (!waiting || GameManager::HammerSelected()) return;
  const Vector2 now = waiting->transform().position().xy();
  waiting->transform().setPosition(Vector3(TargetPoint(now.x + dx, waiting->radius())));
}

void GFruitCreator::DropWaiting() {
  GFruit* waiting = nextGFruit.get();
  if (!waiting || GameManager::HammerSelected()) return;
  const Vector2 target = TargetPoint(waiting->transform().position().x, waiting->radius());
  _throwTask = StartCoroutine(ThrowNextGfruit(target, 0.05f));
}

Task GFruitCreator::ThrowNextGfruit(Vector2 pst, float duration) {
  float timer = 0;
  Ref<GFruit> fruit = nextGFruit;
  Vector2 start = fruit->transform().position().xy();
  // Cleared before the first wait, so input in the following frames finds no waiting fruit; the
  // local reference carries this one through the throw.
  nextGFruit = nullptr;
  while (timer / duration < 1) {
    timer += Time::deltaTime();
    fruit->transform().setPosition(Lerp(Vector3(start), Vector3(pst), timer / duration));
    co_await NextFrame{};
  }
  fruit->Throw();
  AudioManager::play(SoundCues::DROP);
  co_await WaitForSeconds{delayToCreateFruit};
  nextGFruit = RefTo(&CreateFruit(TakeKind()));
  co_await NextFrame{};
}

void GFruitCreator::CheckFruitIsInDangerHeight() {
  // Only fruit with hasCollision set counts, and without one the height stays 0. Heights of 1.2
  // and 2.5 against a danger height of 2 show the line; exactly 2 does not.
  float highest = 0;
  for (GFMarge* merge : FindObjectsOfType<GFMarge>()) {
    float y = merge->transform().position().y;
    if (merge->hasCollision && y > highest) highest = y;
  }
  ShowFruitStarLine(highest > bowl->dangerHeight());
}

void GFruitCreator::InstantiateSplashEffect(GFruit& fruit) {
  GameObject& splash = Instantiate(_instant->_splashGeneratorEffect, fruit.transform().position(),
                                   Random::Range(0.0f, 360.0f));
  splash.GetComponent<SpriteRenderer>()->sprite = SpriteIndex::GetSplashOfNumber(fruit.index());
  Destroy(splash, 1);
}

// Logs the share of each value GetRandValue(2) returns, labelled from 0: 480 ones print as "0 =>
// 0.48".
void GFruitCreator::Test() {
  int counts[2] = {0, 0};
  for (int i = 0; i < 1000; ++i) counts[Probabilte::GetRandValue(2) - 1] += 1;
  for (int i = 0; i < 2; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", counts[i] / 1000.0f);
    Log::Info(std::to_string(i) + " => " + text);
  }
}

// ---- hammer ----

void GFruitCreator::HammerStep() {
  HandeTouch& touch = *touchHande;
  if (!touch.click()) return;
  // The selection is dropped before the hit test, so a tap that misses disarms the hammer but
  // costs none.
  GameManager::HammerSelected(false);
  RaycastHit2D hit =
      Physics2D::Raycast(touch.wordPoint(), {0, 0}, 0, LayerMask::GetMask({"Fruit"}));
  if (!hit) return;
  if (GFruit* fruit = hit.collider->gameObject().GetComponent<GFruit>()) {
    HammerFruit(*fruit);
  } else {
    Log::Info("Hammer Selecte cast" + hit.collider->gameObject().name);
  }
}

void GFruitCreator::HammerFruit(GFruit& fruit) {
  if (GameManager::HammerCount() < 1) {
    GameManager::HammerSelected(false);
    return;
  }
  // The splash reads the fruit's position and index after this call, so Destroy must leave the
  // object readable until then.
  Destroy(fruit.gameObject());
  InstantiateSplashEffect(fruit);
  AudioManager::play(SoundCues::HAMMER);
  GameManager::HammerCount(GameManager::HammerCount() - 1);
}

// Clears small fruit for one hammer, however many go. With kinds 1, 2, 3, 5 and 6 the largest is
// 6, so 1, 2 and 3 go while 5 and 6 stay. The waiting fruit is spared but still counts towards the
// largest.
void GFruitCreator::HammerDestroyFruit() {
  if (GameManager::HammerCount() < 1) return;
  auto fruits = FindObjectsOfType<GFruit>();
  int largest = 0;
  for (GFruit* f : fruits) largest = std::max(largest, f->index());
  GFruit* waiting = _instant->nextGFruit.get();
  for (GFruit* f : fruits) {
    if (f == waiting) continue;
    if (f->index() <= 1 || f->index() < largest - 1) {
      Destroy(f->gameObject());
      InstantiateSplashEffect(*f);
    }
  }
  AudioManager::play(SoundCues::HAMMER);
  GameManager::HammerCount(GameManager::HammerCount() - 1);
}

// ---- ladder ----

void GFruitCreator::LadderFruit() { _instant->InitLadderFruit(); }

void GFruitCreator::InitLadderFruit() {
  // Finished handles are dropped here, so the list does not grow with each ladder used.
  std::erase_if(_ladderTasks, [](const TaskHandle& t) { return !t.IsRunning(); });
  _ladderTasks.push_back(StartCoroutine(DeathZoneTransform()));
}

// Ends every ladder under way, brings the zone home and hides it: the new round's bowl is empty.
void GFruitCreator::EndLadder() {
  DeathZone& zone = *bowl->deathZone;
  bool stopped = false;
  for (TaskHandle& task : _ladderTasks) {
    if (!task.IsRunning()) continue;
    StopCoroutine(task);
    stopped = true;
  }
  _ladderTasks.clear();
  // A ladder that ran to its end has already done both steps. The IsInvoking test matters for one
  // stopped in its last frame, when the check is already scheduled.
  if (stopped) {
    zone.lineZone->GetComponent<Animator>()->SetBool("update", false);
    // Stopped before its last step, the task has not brought the danger check back yet.
    if (!IsInvoking("CheckFruitIsInDangerHeight"))
      InvokeRepeating("CheckFruitIsInDangerHeight", 1, 0.2f);
  }
  // Needed even if nothing was stopped, because a finished ladder leaves the zone raised.
  bowl->PlaceDeathZone(false);
  ShowFruitStarLine(false);
}

Task GFruitCreator::DeathZoneTransform() {
  // The check would hide the zone over a low pile in mid-animation, so it pauses here and first
  // runs again about 4.3 seconds later (1.66 + 1.66 + 1).
  CancelInvoke("CheckFruitIsInDangerHeight");
  DeathZone& zone = *bowl->deathZone;
  zone.gameObject().SetActive(true);
  zone.lineZone->GetComponent<Animator>()->SetBool("update", true);
  co_await WaitForSeconds{1.66f};
  bowl->PlaceDeathZone(true);
  bowl->deathZone->lineZone->GetComponent<Animator>()->SetBool("update", false);
  co_await WaitForSeconds{1.66f};
  InvokeRepeating("CheckFruitIsInDangerHeight", 1, 0.2f);
  co_await NextFrame{};
}

} // namespace game
