#pragma once

#include "tools/collector/SqlDatabase.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace collector {

// The dashboard's two filters; an empty one lets every event through.
struct EventFilter {
  std::optional<std::string> eventType;
  std::optional<std::string> installationId;
};

// Reads the collector's SQLite file or PostgreSQL database for the dashboard through a read-only
// connection of its own,
// so reading never holds up a batch being stored. Every answer is summarised or paged in SQL:
// its size does not grow with the number of stored events. Safe to use from several threads.
class DashboardData {
public:
  // Opens the file or database (a "postgresql://" URL) read-only; throws std::runtime_error when
  // it cannot, or when it holds no table "events" (it is then not a collector's).
  explicit DashboardData(const std::string& where);
  ~DashboardData();
  DashboardData(const DashboardData&) = delete;
  DashboardData& operator=(const DashboardData&) = delete;

  // What changes when a batch is stored: {"last_event_id", "events", "last_batch_id"}. The page
  // asks for this every second and fetches the rest only when it changed.
  nlohmann::ordered_json Head();
  // The views: per-minute counts by type over the 60 minutes up to the current minute (untilNow)
  // or up to the last stored event, event types and installations with their counts, rounds,
  // scores, sessions, critical frame rates and the latest batches.
  nlohmann::ordered_json Summary(const EventFilter& filter, bool untilNow);
  // At most limit events, newest first, older than beforeId when given; "next_before" is the id
  // to ask for the next page with, or null on the last page.
  nlohmann::ordered_json Events(const EventFilter& filter, std::optional<std::int64_t> beforeId,
                                int limit);

  static constexpr int kLongestPage = 200;

private:
  nlohmann::ordered_json PerMinute(const EventFilter& filter, bool untilNow);
  nlohmann::ordered_json Scores(const EventFilter& filter);
  nlohmann::ordered_json Sessions(const EventFilter& filter);
  nlohmann::ordered_json Framerates(const EventFilter& filter);
  nlohmann::ordered_json Batches(const EventFilter& filter);
  bool HasTable(const char* name);

  std::mutex mutex_;
  std::unique_ptr<SqlDatabase> db_;
  bool batchIds_ = false; // events name their batch (every database but the oldest files)
};

} // namespace collector
