// The game manager's calls into the analytics kit: the whole game is one endless level, id 1,
// never won.
#include "Tulvex/GameEvent/ApplicationGraph.h"
#include "Tulvex/GameEvent/GameEventSender.h"
#include "game/GameManager.h"

namespace game {

namespace {
constexpr int kLevelId = 1;
}

void GameManager::ReportApplicationStart() {
  protoObjectsHolder->Init(tulvex::LogLevel::Debug, 30);
  protoObjectsHolder->GetGameEventSender()->SendApplicationStartEvent(1);
}

void GameManager::ReportStartLevel() {
  protoObjectsHolder->GetGameEventSender()->SendStartLevelEvent(kLevelId, 0, 0);
}

void GameManager::ReportScore() {
  protoObjectsHolder->GetGameEventSender()->SendLevelScoreChangeEvent(kLevelId, Score());
}

void GameManager::ReportEndLevel() {
  protoObjectsHolder->GetGameEventSender()->SendEndLevelEvent(kLevelId, false);
}

} // namespace game
