#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Tulvex/GameEvent/Record/Event.h"
#include "Tulvex/GameEvent/Record/EventInterceptor.h"
#include "platform/json/JsonValue.h"

namespace tulvex {

// What the game and the kit may ask of the event sender, in slot order. Texts that the backend
// may receive as null are optional: an empty optional is written as null.
class IGameEventSender {
public:
  virtual ~IGameEventSender() = default;

  virtual void SendEvent(Event::Text eventType, Event::Text value = "") = 0;
  virtual void SendEvent(Event::Builder& eventBuilder) = 0;
  virtual void AddInterceptor(std::shared_ptr<EventInterceptor> interceptor) = 0;
  virtual void SendApplicationStartEvent(int32_t maxLevel) = 0;
  virtual void SendStartLevelEvent(int32_t levelId, int32_t levelMaxObstacle,
                                   int32_t levelMaxBonus) = 0;
  virtual void SendEndLevelEvent(int32_t levelId, bool win) = 0;
  virtual void SendFinishAllLevelsEvent() = 0;
  virtual void SendLevelProgressChangeEvent(int32_t levelId, float progress) = 0;
  virtual void SendLevelScoreChangeEvent(int32_t levelId, int32_t score) = 0;
  virtual void SendCriticalFramerateEvent() = 0;
  virtual void SendPerfectActionEvent(int32_t levelId,
                                      const std::optional<std::string>& action) = 0;
  virtual void SendEnterMenuEvent(const std::optional<std::string>& menuName) = 0;
  virtual void SendExitMenuEvent(const std::optional<std::string>& menuName) = 0;
  virtual void SendSoftCurrencyChangeEvent(int32_t newValue,
                                           const std::optional<std::string>& reason) = 0;
  virtual void SendHardCurrencyChangeEvent(int32_t newValue,
                                           const std::optional<std::string>& reason) = 0;
  // `value` is a JSON object, or null to leave the key out.
  virtual void SendGenericActionEvent(int32_t levelId, const std::optional<std::string>& action,
                                      const platform::JsonValue& value) = 0;
  virtual void SendAdDisplayed() = 0;
};

} // namespace tulvex
