#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/FaultNotice.h"
#include "platform/engine/Task.h"

namespace tulvex {
class ApplicationGraph;
}

namespace game {

class GameUI;
class GFruitCreator;

// The centre of the game scene: score, best score, power-up counters and the round loop.
class GameManager : public platform::Component {
public:
  platform::Ref<GameUI> gameUi;
  platform::Ref<GFruitCreator> gFruitCreator;
  platform::Ref<tulvex::ApplicationGraph> protoObjectsHolder;
  float startDelay = 0;
  float endDelay = 0;
  int hammerCount = 0;
  int starHamreCount = 0;
  bool hammerSelected = false;
  int ladderCount = 0;
  int starladderCount = 0;
  bool ladderSelected = false;
  bool gamePause = false;
  bool gameQuit = false;
  bool gameStart = false;
  bool gameRestare = false;

  static GameManager* instant;

  // Class-level properties acting on the scene's instance.
  static int Score();
  // Once the end screen has opened the round's score is final: merges still running under it
  // change nothing, so the HUD, the end screen, the stored best and the report agree. The next
  // round's reset frees it again.
  static void Score(int value);
  static bool ScoreFixed();
  static bool GameStart();
  static void GameStart(bool value);
  static bool GameQuit();
  // A round is under way on a bowl cleared for it: not in the start delay (the last round's pile
  // is still there), nor once the round is flagged as over.
  static bool Playing();
  static int HammerCount();
  static void HammerCount(int value);
  static bool HammerSelected();
  static void HammerSelected(bool value);
  static int LadderCount();
  static void LadderCount(int value);
  static bool LadderSelected();
  static void LadderSelected(bool value);
  static GameUI& GameUi();
  static GFruitCreator& GetGFruitCreator();

  void ResetAll();
  void Pause();
  // Ends a pause made by Pause() (also one left over after the app came back: Pause() alone would
  // then pause again).
  void Resume();
  // From the pause panel: the round ends as if lost, without the end screen, and the next one
  // starts at once (after the start delay). The round's score still counts for the best.
  void Restart();
  bool pausedByPlayer() const;
  void SetStart(bool isStart);
  int bestScore() const { return _bestScore; }

  void Awake() override;
  void Start() override;
  void OnApplicationPause(bool pause) override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

private:
  platform::Task GameLoop();
  platform::Task RoundStarting();
  platform::Task RoundPlaying();
  platform::Task RoundEnding();
  void OpenScore();

  // The game's calls into the analytics kit, at the moments the round loop reaches.
  void ReportApplicationStart();
  void ReportStartLevel();
  void ReportScore();
  void ReportEndLevel();
  template <class Call> void Report(Call&& call);
  // A phase that failed (ended by an error, not at its end): the loop waits for a new start.
  platform::Task WaitForNextStart(const char* phase);

  platform::WaitForSeconds _startWait;
  platform::WaitForSeconds _endWait;
  int _bestScore = 0;
  bool _scoreFixed = false;
  platform::FaultNotice _kitFault;
  bool _phaseDone = false; // set by each phase as its last step
  bool _inPlay = false;    // from the bowl's reset to the end of the playing phase
  bool _restartWanted = false;
  void KeepBestScore(int score);
};

} // namespace game
