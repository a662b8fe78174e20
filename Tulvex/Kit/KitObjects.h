#pragma once

#include <cstdint>

#include "Tulvex/Core/LogLevel.h"
#include "Tulvex/GameEvent/FrameRate/ApplicationGraph.h"
#include "Tulvex/GameEvent/FrameRate/FpsManagerBehavior.h"
#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "Tulvex/GameEvent/Statistics/ProtoTimeManagerBehavior.h"
#include "platform/engine/Ref.h"

namespace tulvex {

// The kit's objects in a scene, as a game's designer used to wire them by hand: the event sender
// on an object of its own, and the time tracker, the frame-rate monitor and the graph that
// switches them on together on another.
struct KitObjects {
  platform::Ref<GameEventSender> sender;
  platform::Ref<ProtoTimeManagerBehavior> timeTracker;
  platform::Ref<FpsManagerBehavior> fps;
  platform::Ref<ApplicationGraph> graph;

  // Made in the current engine's scene, in this order and under these names
  // ("GameEventSender", "ApplicationGraph"), as the game's scene has always had them.
  static KitObjects Create();

  // The sender every event goes through: the scene's, or the one that lived on when the scene's
  // removed itself as a duplicate; none when there is neither.
  GameEventSender* Sender() const;
  // Throws std::runtime_error when there is no sender.
  GameEventSender& RequireSender() const;
  void InitStatistics(LogLevel logLevel, int32_t criticalFps) const;
};

} // namespace tulvex
