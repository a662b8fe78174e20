/*
 * Builds the kit's scene objects and finds the live ones again later. Create wires the graph to
 * the sender, time tracker and frame-rate monitor and returns references to all four. The other
 * methods go through those references, which may be empty by then, so they test for null before
 * use.
 */
#include "Tulvex/Kit/KitObjects.h"

#include <stdexcept>

#include "platform/engine/GameObject.h"

namespace tulvex {

KitObjects KitObjects::Create() {
  KitObjects made;
  platform::GameObject& senderObject = platform::GameObject::Create("GameEventSender");
  auto& sender = senderObject.AddComponent<GameEventSender>();
  platform::GameObject& kit = platform::GameObject::Create("ApplicationGraph");
  auto& timeTracker = kit.AddComponent<ProtoTimeManagerBehavior>();
  auto& fps = kit.AddComponent<FpsManagerBehavior>();
  auto& graph = kit.AddComponent<ApplicationGraph>();
  graph._gameEventSender = platform::RefTo(&sender);
  graph._protoTimeManager = platform::RefTo(&timeTracker);
  graph._fpsManager = platform::RefTo(&fps);
  made.sender = platform::RefTo(&sender);
  made.timeTracker = platform::RefTo(&timeTracker);
  made.fps = platform::RefTo(&fps);
  made.graph = platform::RefTo(&graph);
  return made;
}

GameEventSender* KitObjects::Sender() const {
  // A live graph's answer is final, even when it is null; the kit's own reference and then
  // Instance are tried only without a graph.
  if (ApplicationGraph* g = graph.get()) return g->GetGameEventSender();
  if (GameEventSender* own = sender.get()) return own;
  try {
    return &GameEventSender::Instance();
  } catch (const std::invalid_argument&) {
    return nullptr;
  }
}

GameEventSender& KitObjects::RequireSender() const {
  GameEventSender* live = Sender();
  if (!live) throw std::runtime_error("[Tulvex] the kit's event sender is gone");
  return *live;
}

void KitObjects::InitStatistics(LogLevel logLevel, int32_t criticalFps) const {
  // In a scene still being built this runs from a later Start, so the graph may be gone since
  // Create.
  ApplicationGraph* g = graph.get();
  if (!g) throw std::runtime_error("[Tulvex] the kit's application graph is gone");
  g->Init(logLevel, criticalFps);
}

} // namespace tulvex
