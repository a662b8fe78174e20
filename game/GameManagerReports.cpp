// The game manager's calls into the analytics kit: the whole game is one endless level, id 1,
// never won. The game reads nothing back, so with no sender to report to (none set, or none alive)
// a call does nothing; the kit is a guest, and whatever it throws is noted once and the round goes
// on.
#include <exception>
#include <string>

#include "Tulvex/GameEvent/FrameRate/ApplicationGraph.h"
#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "game/GameManager.h"

namespace game {

namespace {
constexpr int kLevelId = 1;

tulvex::GameEventSender* SenderOf(tulvex::ApplicationGraph* graph) {
  return graph ? graph->GetGameEventSender() : nullptr;
}
} // namespace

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
    if (!protoObjectsHolder) return;
    protoObjectsHolder->Init(tulvex::LogLevel::Debug, 30);
    if (auto* sender = SenderOf(protoObjectsHolder.get())) sender->SendApplicationStartEvent(1);
  });
}

void GameManager::ReportStartLevel() {
  Report([&] {
    if (auto* sender = SenderOf(protoObjectsHolder.get()))
      sender->SendStartLevelEvent(kLevelId, 0, 0);
  });
}

void GameManager::ReportScore() {
  Report([&] {
    if (auto* sender = SenderOf(protoObjectsHolder.get()))
      sender->SendLevelScoreChangeEvent(kLevelId, Score());
  });
}

void GameManager::ReportEndLevel() {
  Report([&] {
    if (auto* sender = SenderOf(protoObjectsHolder.get()))
      sender->SendEndLevelEvent(kLevelId, false);
  });
}

} // namespace game
