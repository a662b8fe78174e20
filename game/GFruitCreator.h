#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Prefab.h"
#include "platform/engine/Task.h"
#include "platform/engine/Vector.h"

#include <vector>

namespace game {

class GBowl;
class GFruit;
class HandeTouch;

// The dropper: keeps one waiting fruit at the top, aims it with the finger and drops it, prepares
// the next one, resets the bowl, watches the danger height; also the hammer and the ladder.
// A reset ends whatever the last round left running, so a round starts with one waiting fruit
// and the danger zone at its home height.
class GFruitCreator : public platform::Component {
public:
  static GFruitCreator* _instant;
  platform::Ref<GBowl> bowl;
  platform::Ref<HandeTouch> touchHande;
  int maxFruitIndex = 11;
  int maxFruitCanCreate = 5;
  platform::Prefab _splashGeneratorEffect;
  float delayToCreateFruit = 0;
  int _maxFruitIndexCreate = 1;
  platform::Prefab _generatorFruit;
  platform::Ref<GFruit> nextGFruit;
  platform::Ref<GFruit> _gfruitInDangerHeight;

  static GFruitCreator* instant() { return _instant; }
  static int maxIndex();
  static int maxFruitCreate();
  // The kind of the fruit after the waiting one, drawn one step ahead by the same draw; 0 before
  // the first round.
  int nextKind() const { return _nextKind; }
  // Keyboard and gamepad: move the waiting fruit by `dx` world units, or drop it where it hangs.
  void AimBy(float dx);
  void DropWaiting();
  static void maxFruitCreate(int value);
  static GFruit& CreateFruit(int index, platform::Vector2 starPosiiotn);
  static void InstantiateSplashEffect(GFruit& fruit);
  static void HammerFruit(GFruit& fruit);
  static void HammerDestroyFruit();
  static void LadderFruit();

  void Init();
  GFruit& CreateFruit(int index);
  GFruit& CreateFruit();
  void ShowFruitStarLine(bool show);
  void Test();
  void InitLadderFruit();

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

private:
  void Reset();
  void CheckFruitIsInDangerHeight();
  int DrawKind() const;
  int TakeKind(); // the previewed kind, drawing the one after it
  platform::Vector2 TargetPoint(float touchX, float r) const;
  void HammerStep();
  platform::Task CreateNextGFruit();
  platform::Task ThrowNextGfruit(platform::Vector2 pst, float duration);
  platform::Task DeathZoneTransform();
  void EndLadder();

  // The tasks a round reset must end: a throw or a fruit still to come from the last round would
  // make a second waiting fruit, and a ladder under way would raise the new round's zone.
  platform::TaskHandle _throwTask;
  platform::TaskHandle _createTask;
  std::vector<platform::TaskHandle> _ladderTasks; // one per ladder under way
  int _nextKind = 0;
};

} // namespace game
