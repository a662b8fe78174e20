/*
 * Drives the game from one coroutine that waits for a start, resets the bowl, plays until
 * gameStart falls and then closes the round, with or without the end screen. The phases and the
 * buttons talk through flags: gameStart asks for a round or ends it, _inPlay marks a bowl ready
 * for play, and _restartWanted picks the short ending. The static accessors forward to the
 * instance set in Awake and need it alive.
 */
#include "game/GameManager.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "game/AudioManager.h"
#include "game/BarFill.h"
#include "game/GFruitCreator.h"
#include "game/GameUI.h"
#include "game/SoundCues.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"
#include "platform/storage/Preferences.h"

namespace game {

using namespace platform;

GameManager* GameManager::instant = nullptr;

// The label's text is the stored score, so it must hold a whole number and nothing else: "12x"
// parses only two of its three characters and throws, and an empty label makes stoi throw.
int GameManager::Score() {
  const std::string text = instant->gameUi->score->text();
  size_t used = 0;
  int value = std::stoi(text, &used);
  if (used != text.size()) throw std::invalid_argument("score label holds '" + text + "'");
  return value;
}
void GameManager::Score(int value) {
  if (instant->_scoreFixed) return;
  instant->gameUi->score->setText(std::to_string(value));
}
bool GameManager::ScoreFixed() { return instant->_scoreFixed; }
bool GameManager::GameStart() { return instant->gameStart; }
void GameManager::GameStart(bool value) { instant->gameStart = value; }
bool GameManager::GameQuit() { return instant->gameQuit; }
bool GameManager::Playing() { return instant->gameStart && instant->_inPlay; }
int GameManager::HammerCount() { return instant->hammerCount; }
void GameManager::HammerCount(int value) {
  instant->hammerCount = value;
  instant->gameUi->inGameUI->hammerCount(value);
}
bool GameManager::HammerSelected() { return instant->hammerSelected; }
void GameManager::HammerSelected(bool value) {
  instant->hammerSelected = value;
  // Without hammers a request to select is turned down, and the checkbox shows the resulting state
  // rather than the requested one.
  if (HammerCount() <= 0) instant->hammerSelected = false;
  instant->gameUi->inGameUI->_hammerCheck->IsInable(instant->hammerSelected);
}
int GameManager::LadderCount() { return instant->ladderCount; }
void GameManager::LadderCount(int value) {
  instant->ladderCount = value;
  instant->gameUi->inGameUI->ladderCount(value);
}
bool GameManager::LadderSelected() { return instant->ladderSelected; }
void GameManager::LadderSelected(bool value) {
  instant->ladderSelected = value;
  instant->gameUi->inGameUI->ladderSelect(value);
}
GameUI& GameManager::GameUi() { return *instant->gameUi; }
GFruitCreator& GameManager::GetGFruitCreator() { return *instant->gFruitCreator; }

void GameManager::Awake() { instant = this; }

void GameManager::OnDestroy() {
  if (instant == this) instant = nullptr;
}

void GameManager::Start() {
  Application::setTargetFrameRate(60);
  _bestScore = Preferences::GetInt("bestScore", 0);
  _startWait = WaitForSeconds{startDelay};
  _endWait = WaitForSeconds{endDelay};
  gameUi->initUI();
  gameUi->inGameUI->bestScore(_bestScore);
  gameUi->startMenuUI->bestScore(_bestScore);
  // Keeps the configured counts before play changes them; ResetAll restores them each round.
  starHamreCount = hammerCount;
  HammerCount(hammerCount);
  starladderCount = ladderCount;
  LadderCount(ladderCount);
  gFruitCreator->ShowFruitStarLine(false);
  StartCoroutine(GameLoop());
  ReportApplicationStart();
}

void GameManager::OnApplicationPause(bool pause) { instant->gamePause = pause; }
void GameManager::OnApplicationQuit() { instant->gameQuit = true; }

// A phase that ends by an error has not set _phaseDone: the loop then says so and waits for the
// player's next start rather than running on into the next phase, which would start, fail and
// end rounds as fast as frames come.
Task GameManager::GameLoop() {
  while (!gameQuit) {
    _phaseDone = false;
    co_await StartCoroutine(RoundStarting());
    if (!_phaseDone) {
      co_await StartCoroutine(WaitForNextStart("starting"));
      continue;
    }
    _phaseDone = false;
    co_await StartCoroutine(RoundPlaying());
    if (!_phaseDone) {
      co_await StartCoroutine(WaitForNextStart("playing"));
      continue;
    }
    _phaseDone = false;
    co_await StartCoroutine(RoundEnding());
    if (!_phaseDone) co_await StartCoroutine(WaitForNextStart("ending"));
  }
}

Task GameManager::WaitForNextStart(const char* phase) {
  Log::Warning(std::string("[GameManager] the round's ") + phase +
               " phase failed; waiting for the next start");
  // The waiting itself happens in RoundStarting; a gameStart left true would send the loop
  // straight into another round.
  gameStart = false;
  _inPlay = false;
  gameUi->ShowStartMenu();
  co_await NextFrame{};
}

Task GameManager::RoundStarting() {
  Log::Info("Star Round");
  while (!gameStart) co_await NextFrame{};
  // After a restart gameStart is already true, so only this delay stands before the reset. _inPlay
  // follows the reset, so Playing() does not report the old pile as playable.
  co_await _startWait;
  ResetAll();
  _inPlay = true;
  gameUi->ShowInGame();
  co_await NextFrame{};
  _phaseDone = true;
}

Task GameManager::RoundPlaying() {
  Log::Info("Playing Round");
  ReportStartLevel();
  // A pause holds the inner loop, so a round flagged as over ends only once gamePause is cleared.
  while (gameStart) {
    while (gamePause) co_await NextFrame{};
    co_await NextFrame{};
  }
  co_await NextFrame{};
  _phaseDone = true;
}

Task GameManager::RoundEnding() {
  Log::Info("Ending Round");
  // Cleared first, so that keys and buttons that ask Playing() stop working during the end delay.
  _inPlay = false;
  gFruitCreator->ShowFruitStarLine(false);
  // Setting gameStart again lets the next RoundStarting pass without a press. The best score is
  // kept here because OpenScore is skipped.
  if (_restartWanted) {
    _restartWanted = false;
    KeepBestScore(Score());
    ReportEndLevel();
    gameStart = true;
    gameUi->ShowInGame();
    co_await NextFrame{};
    _phaseDone = true;
    co_return;
  }
  co_await _endWait;
  OpenScore();
  ReportEndLevel();
  co_await NextFrame{};
  _phaseDone = true;
}

// Compares with the old best before KeepBestScore replaces it. With a best of 120, a score of 150
// shows the congratulations, plays the sound and hands the bar 150 and 120; the best then becomes
// 150. An equal score is no new best.
void GameManager::OpenScore() {
  const int score = Score();
  _scoreFixed = true;
  gameUi->ShowEndGame();
  gameUi->endGameUI->HideCongrats(_bestScore >= score);
  if (_bestScore < score) AudioManager::play(SoundCues::NEW_BEST);
  gameUi->endGameUI->barFill->SetBarFill(score, _bestScore);
  KeepBestScore(score);
  gameUi->endGameUI->ShowBestScore(_bestScore);
  ReportScore();
}

void GameManager::KeepBestScore(int score) {
  _bestScore = std::max(score, _bestScore);
  Preferences::SetInt("bestScore", _bestScore);
  gameUi->inGameUI->bestScore(_bestScore);
  gameUi->startMenuUI->bestScore(_bestScore);
}

// Nothing armed or used in one round carries into the next.
void GameManager::ResetAll() {
  // Must come before Score(0), which is ignored while the score is fixed.
  _scoreFixed = false;
  Score(0);
  gFruitCreator->Init();
  gameUi->endGameUI->HideCongrats(true);
  HammerCount(starHamreCount);
  HammerSelected(false);
  LadderCount(starladderCount);
  LadderSelected(false);
}

void GameManager::Pause() {
  instant->gamePause = !instant->gamePause;
  if (instant->gamePause) {
    Time::setTimeScale(0);
    instant->gamePause = true;
  } else {
    Time::setTimeScale(1);
    instant->gamePause = false;
  }
}

void GameManager::Resume() {
  instant->gamePause = false;
  Time::setTimeScale(1);
}

// Reads the time scale and not gamePause, because OnApplicationPause writes gamePause too.
bool GameManager::pausedByPlayer() const { return Time::timeScale() == 0; }

void GameManager::Restart() {
  // Resuming first releases the pause loop in RoundPlaying; otherwise the round could not end.
  if (pausedByPlayer()) Resume();
  if (!Playing()) return;
  // Set before gameStart falls, so RoundEnding finds it and takes the short way.
  _restartWanted = true;
  gameStart = false;
}

void GameManager::SetStart(bool isStart) { instant->gameStart = isStart; }

} // namespace game
