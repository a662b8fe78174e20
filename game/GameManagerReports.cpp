// The game manager's calls into the analytics kit: the whole game is one endless level, id 1,
// never won. The game reads nothing back, so with no sender to report to (none set, or none alive)
// a call does nothing.
#include "Tulvex/GameEvent/ApplicationGraph.h"
#include "Tulvex/GameEvent/GameEventSender.h"
#include "game/GameManager.h"

namespace game {

namespace {
constexpr int kLevelId = 1;

tulvex::GameEventSender* SenderOf(tulvex::ApplicationGraph* graph) {
  return graph ? graph->GetGameEventSender() : nullptr;
}
} // namespace

void GameManager::ReportApplicationStart() {
  if (!protoObjectsHolder) return;
  protoObjectsHolder->Init(tulvex::LogLevel::Debug, 30);
  if (auto* sender = SenderOf(protoObjectsHolder.get())) sender->SendApplicationStartEvent(1);
}

void GameManager::ReportStartLevel() {
  if (auto* sender = SenderOf(protoObjectsHolder.get()))
    sender->SendStartLevelEvent(kLevelId, 0, 0);
}

void GameManager::ReportScore() {
  if (auto* sender = SenderOf(protoObjectsHolder.get()))
    sender->SendLevelScoreChangeEvent(kLevelId, Score());
}

void GameManager::ReportEndLevel() {
  if (auto* sender = SenderOf(protoObjectsHolder.get())) sender->SendEndLevelEvent(kLevelId, false);
}

} // namespace game
