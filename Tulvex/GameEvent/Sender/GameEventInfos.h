#pragma once

namespace tulvex {

// Facts about the event kit itself, reported in "app_ids".
class GameEventInfos {
public:
  static constexpr const char* GAME_EVENT_SENDER_VERSION = "0.02.05";
};

} // namespace tulvex
