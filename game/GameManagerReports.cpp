// The game manager's calls into the analytics kit: the whole game is one endless level, id 1,
// never won. The kit is a guest: whatever it throws is noted once and the round goes on.
#include <exception>
#include <string>

#include "Tulvex/GameEvent/ApplicationGraph.h"
#include "Tulvex/GameEvent/GameEventSender.h"
#include "game/GameManager.h"

namespace game {

namespace {
constexpr int kLevelId = 1;
}

template <class Call> void GameManager::Report(Call&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    _kitFault.Failed(std::string("[GameManager] the analytics kit failed (") + e.what() +
                     "); the game goes on without it");
    return;
  }
  _kitFault.Passed("[GameManager] the analytics kit works again");
}

void GameManager::ReportApplicationStart() {
  Report([&] {
    protoObjectsHolder->Init(tulvex::LogLevel::Debug, 30);
    protoObjectsHolder->GetGameEventSender()->SendApplicationStartEvent(1);
  });
}

void GameManager::ReportStartLevel() {
  Report([&] { protoObjectsHolder->GetGameEventSender()->SendStartLevelEvent(kLevelId, 0, 0); });
}

void GameManager::ReportScore() {
  Report([&] {
    protoObjectsHolder->GetGameEventSender()->SendLevelScoreChangeEvent(kLevelId, Score());
  });
}

void GameManager::ReportEndLevel() {
  Report([&] { protoObjectsHolder->GetGameEventSender()->SendEndLevelEvent(kLevelId, false); });
}

} // namespace game
