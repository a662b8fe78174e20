#pragma once

namespace tulvex {

// The keys of the persistent statistics, as stored in the statistics file.
class ProtoDataConstants {
public:
  static constexpr const char* PlayedGames = "played_games";              // 32-bit integer
  static constexpr const char* TotalAppTime = "total_app_time";           // float, seconds
  static constexpr const char* TotalPlayedTime = "total_played_time";     // float, seconds
  static constexpr const char* TotalNbObstacles = "total_nb_obstacle";    // 32-bit integer
  static constexpr const char* TotalNbBonus = "total_nb_bonus";           // 32-bit integer
  static constexpr const char* TotalSoftCurrency = "total_soft_currency"; // 32-bit integer
};

} // namespace tulvex
