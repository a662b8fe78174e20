/*
 * Answers the dashboard's questions from the collector's tables as JSON: the newest ids, a summary
 * made of several views, and pages of single events. Head, Summary and Events hold the mutex for
 * their whole run, as they share one connection; the methods for the single views take no lock and
 * rely on Summary holding it, with a read transaction open. A filter travels in two halves, Where
 * writing the conditions and Query binding their values, so both must be given the same one. The
 * SQL runs on SQLite and PostgreSQL, and Field hides how each reads a number from JSON.
 */
#include "tools/collector/DashboardData.h"

#include "tools/collector/AppKeyMask.h"

#include <chrono>
#include <ctime>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

namespace collector {

namespace {

using Json = nlohmann::ordered_json;

// Every event type the game sends for a round, and the one the frame-rate monitor sends.
constexpr const char* kRoundStart = "start_level";
constexpr const char* kRoundEnd = "end_level";
constexpr const char* kAppStart = "application_start";
constexpr const char* kCriticalFramerate = "critical_framerate";
constexpr int kMinutes = 60;
constexpr int kLatestBatches = 20;
// Cuts only the list; the count, mean and bins cover every session found.
constexpr int kLatestSessions = 50;
constexpr int kLatestFramerates = 200;
constexpr int kMostBins = 12;

// One statement with the filter's parameters bound by name where the text has them.
class Query : public SqlQuery {
public:
  // Binds exactly the names that Where writes for the same filter. Values reach the database as
  // parameters and never as SQL text, so quotes in an installation id do no harm to the statement.
  Query(SqlDatabase& db, const std::string& sql, const EventFilter& filter = {})
      : SqlQuery(db, sql) {
    if (filter.eventType) {
      Bind(":type", *filter.eventType);
    }
    if (filter.installationId) {
      Bind(":installation", *filter.installationId);
    }
  }
};

// " AND ..." for the filters that are set, with their named parameters.
std::string Where(const EventFilter& filter) {
  // The text starts with AND, so a condition has to stand before it; queries that have none of
  // their own write WHERE TRUE.
  std::string where;
  if (filter.eventType) {
    where += " AND event_type = :type";
  }
  if (filter.installationId) {
    where += " AND installation_id = :installation";
  }
  return where;
}

// Drops the type for figures that rest on fixed event types: with the type filter at "end_level",
// the sessions would find no "application_start" row.
EventFilter OnlyInstallation(const EventFilter& filter) { return {{}, filter.installationId}; }

// A number read from a value's JSON, NULL when the value is not JSON, lacks it or holds
// something else there: json_extract alone fails the whole query on one malformed value.
std::string Field(SqlDialect dialect, const char* key) {
  // The key becomes part of the SQL text without escaping, so pass only literals from this code.
  const std::string k = key;
  // A missing key makes -> give NULL, jsonb_typeof then gives NULL too, no WHEN matches and the
  // CASE ends as NULL. A score stored as the string "12" has the type string and is dropped the
  // same way.
  if (dialect == SqlDialect::Postgres) {
    return "(CASE WHEN jsonb_typeof(value_json -> '" + k + "') = 'number' THEN (value_json ->> '" +
           k + "')::numeric END)";
  }
  // json_valid stands first because json_type also fails on malformed text.
  return "(CASE WHEN json_valid(value) AND json_type(value, '$." + k +
         "') IN ('integer', 'real') THEN json_extract(value, '$." + k + "') END)";
}

// "YYYY-MM-DDTHH:MM" of a UTC time, and back.
std::string MinuteText(std::time_t time) {
  // This form equals the first 16 characters of received_at, and because its parts are padded and
  // go from year to minute, comparing two such texts compares their times.
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min);
  return text;
}

// Needs all five numbers, so a shorter text gives nothing; anything after the minutes is ignored.
std::optional<std::time_t> MinuteTime(const std::string& text) {
  std::tm utc{};
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d", &utc.tm_year, &utc.tm_mon, &utc.tm_mday,
                  &utc.tm_hour, &utc.tm_min) != 5) {
    return std::nullopt;
  }
  // std::tm counts years from 1900 and months from 0, so the year 2000 becomes 100 and March
  // becomes 2. timegm reads the fields as UTC, where mktime would apply the machine's time zone.
  utc.tm_year -= 1900;
  utc.tm_mon -= 1;
  return timegm(&utc);
}

// Bins of a round width (1, 2 or 5 times a power of ten) over [low, high], at most kMostBins.
struct Bins {
  // Lower edge of the first bin and a multiple of width. Bin i runs from base + i * width up to,
  // but not including, base + (i + 1) * width.
  double base = 0;
  double width = 1;
  int count = 1;
};

// Starts from the power of ten at or below span / kMostBins and tries the round steps upwards. For
// whole scores from 130 to 970 the span is 840 and 840 / 12 = 70, so the start is 10; steps 1, 2
// and 5 give 84, 42 and 16.8 widths, too many, and step 10 gives 8.4. The width is then 100, the
// base 100 and the count 9.
Bins BinsFor(double low, double high, bool whole) {
  Bins bins;
  // Keeps the span above zero when all values are equal, as the logarithm of 0 is minus infinity.
  const double span = std::max(high - low, whole ? 1.0 : 1e-9);
  double width = std::pow(10.0, std::floor(std::log10(span / kMostBins)));
  for (const double step : {1.0, 2.0, 5.0, 10.0}) {
    if (span / (width * step) <= kMostBins - 1) {
      width *= step;
      break;
    }
  }
  // Whole scores need no bin narrower than 1. If all scores are 7, the steps end at 0.1, which
  // rounds to 0 and is raised to 1, leaving one bin from 7 to 8.
  if (whole) {
    width = std::max(1.0, std::round(width));
  }
  bins.width = width;
  // floor goes down for negative values too, where a cast would go towards zero: -3 with width 5
  // gives -5, so low never lies before the first bin.
  bins.base = std::floor(low / width) * width;
  // The extra one is the bin that holds high itself: with base and width 100, a high of 300 gives
  // 2 + 1 bins, the last from 300 to 400.
  bins.count = std::max(1, static_cast<int>(std::floor((high - bins.base) / width)) + 1);
  return bins;
}

// Expects one count for each bin. Edges are multiplied out from base instead of summed up, so
// rounding errors do not pile up and each "to" equals the next "from".
Json BinsJson(const Bins& bins, const std::vector<std::int64_t>& counts) {
  Json out = Json::array();
  for (int i = 0; i < bins.count; ++i) {
    out.push_back({{"from", bins.base + i * bins.width},
                   {"to", bins.base + (i + 1) * bins.width},
                   {"count", counts[static_cast<std::size_t>(i)]}});
  }
  return out;
}

// An event's value decoded from JSON where it is JSON, with app keys masked; else nothing.
std::optional<Json> DecodedValue(const std::string& value) {
  // Masking comes first, so no whole key gets into the decoded value. MaskValue hands back text
  // that is not JSON as it was, and the parser, told not to throw, marks it as discarded. The
  // stored text null decodes to a JSON null, which is not the same as nothing.
  Json decoded = Json::parse(AppKeyMask::MaskValue(value), nullptr, false);
  if (decoded.is_discarded()) {
    return std::nullopt;
  }
  return decoded;
}

// The fields the sender and its interceptors added: the stored event less type and value.
Json EnrichedFields(const std::string& raw) {
  // A stored event that cannot be read, or is no object, gives an empty object, so "fields" has
  // the same type in every answer.
  Json fields = Json::parse(raw, nullptr, false);
  if (fields.is_discarded() || !fields.is_object()) {
    return Json::object();
  }
  fields.erase("event_type");
  fields.erase("value");
  // Covers a row stored with its key whole; Tail leaves an already masked one as it is.
  if (const auto it = fields.find("app_key"); it != fields.end() && it->is_string()) {
    *it = AppKeyMask::Tail(it->get<std::string>());
  }
  return fields;
}

} // namespace

DashboardData::DashboardData(const std::string& where) : db_(OpenDatabase(where, true)) {
  // Asked here so that a wrong file is refused at the start and not by the first request.
  if (!db_->HasTable("events")) {
    throw std::runtime_error(where + " holds no table \"events\": not a collector's " +
                             (IsPostgresUrl(where) ? "database" : "file"));
  }
  // Naming the column in a query is the test: LIMIT 0 returns no row, and an unknown column makes
  // the statement fail, which here is an answer and not an error. It is settled once for the life
  // of the object, and Batches picks its SQL by it.
  try {
    // Files of collectors from before events named their batch lack the column.
    Query(*db_, "SELECT batch_id FROM events LIMIT 0").Step();
    batchIds_ = true;
  } catch (const std::runtime_error&) {
    batchIds_ = false;
  }
}

DashboardData::~DashboardData() = default;

// Takes no lock, because Head and Batches call it with mutex_ already held.
bool DashboardData::HasTable(const char* name) { return db_->HasTable(name); }

Json DashboardData::Head() {
  std::lock_guard lock(mutex_);
  Json head;
  // One statement for both figures, so they describe the same moment. On an empty table MAX is
  // NULL while COUNT is 0.
  Query events(*db_, "SELECT MAX(id), COUNT(*) FROM events");
  events.Step();
  head["last_event_id"] = events.Value(0);
  head["events"] = events.Int(1);
  // Set beforehand so the key is in the answer, as null, even where the table is missing.
  head["last_batch_id"] = nullptr;
  if (HasTable("batch_headers")) {
    Query batches(*db_, "SELECT MAX(id) FROM batch_headers");
    batches.Step();
    head["last_batch_id"] = batches.Value(0);
  }
  return head;
}

// PostgreSQL's default isolation takes a new snapshot for each statement, so a batch stored
// halfway would show in some views only; REPEATABLE READ keeps the first snapshot. In SQLite a
// plain BEGIN does this from the first read on.
Json DashboardData::Summary(const EventFilter& filter, bool untilNow) {
  std::lock_guard lock(mutex_);
  // One read transaction: every view sees the same stored batches.
  db_->Execute(db_->dialect() == SqlDialect::Postgres ? "BEGIN ISOLATION LEVEL REPEATABLE READ"
                                                      : "BEGIN");
  // From here the transaction has to end in COMMIT or ROLLBACK on every path, or the next call's
  // BEGIN would meet one still open.
  try {
    Json summary;
    {
      // The inner blocks end each Query before the next view begins, so none is still open at
      // COMMIT.
      Query total(*db_, "SELECT COUNT(*) FROM events");
      total.Step();
      summary["total_events"] = total.Int(0);
      Query matching(*db_, "SELECT COUNT(*) FROM events WHERE TRUE" + Where(filter), filter);
      matching.Step();
      summary["matching_events"] = matching.Int(0);
      // The events card, like the rounds cards, follows the installation filter.
      const EventFilter installation = OnlyInstallation(filter);
      Query ofInstallation(*db_, "SELECT COUNT(*) FROM events WHERE TRUE" + Where(installation),
                           installation);
      ofInstallation.Step();
      summary["installation_events"] = ofInstallation.Int(0);
    }
    {
      // The type list follows the installation filter only, so another type can be picked.
      const EventFilter installation = OnlyInstallation(filter);
      // The name breaks ties, so types with equal counts keep their order from call to call.
      Query types(*db_,
                  "SELECT event_type, COUNT(*) FROM events WHERE TRUE" + Where(installation) +
                      " GROUP BY event_type ORDER BY COUNT(*) DESC, event_type",
                  installation);
      Json list = Json::array();
      while (types.Step()) {
        list.push_back({{"type", types.Text(0)}, {"count", types.Int(1)}});
      }
      summary["types"] = std::move(list);
    }
    {
      // Takes no filter, so another installation can be picked while one is chosen. The highest
      // event id puts the most recently active first, and those beyond 100 are left out.
      Query installations(*db_, "SELECT installation_id, COUNT(*) FROM events WHERE "
                                "installation_id IS NOT NULL GROUP BY installation_id "
                                "ORDER BY MAX(id) DESC LIMIT 100");
      Json list = Json::array();
      while (installations.Step()) {
        list.push_back({{"id", installations.Text(0)}, {"count", installations.Int(1)}});
      }
      summary["installations"] = std::move(list);
    }
    summary["per_minute"] = PerMinute(filter, untilNow);
    {
      const EventFilter installation = OnlyInstallation(filter);
      // Both counts come from one pass. SUM over no rows is NULL, which COALESCE turns into 0.
      Query rounds(*db_,
                   std::string("SELECT COALESCE(SUM(CASE WHEN event_type = '") + kRoundStart +
                       "' THEN 1 ELSE 0 END), 0), COALESCE(SUM(CASE WHEN event_type = '" +
                       kRoundEnd + "' THEN 1 ELSE 0 END), 0) FROM events WHERE event_type IN ('" +
                       kRoundStart + "', '" + kRoundEnd + "')" + Where(installation),
                   installation);
      rounds.Step();
      summary["rounds"] = {{"started", rounds.Int(0)}, {"ended", rounds.Int(1)}};
    }
    summary["scores"] = Scores(filter);
    summary["sessions"] = Sessions(filter);
    summary["critical_framerate"] = Framerates(filter);
    summary["batches"] = Batches(filter);
    db_->Execute("COMMIT");
    return summary;
  } catch (...) {
    try {
      db_->Execute("ROLLBACK");
    } catch (const std::exception&) {
      // The connection is gone, and its transaction with it.
    }
    // Passes on the error that stopped the views. One from ROLLBACK was dealt with in the inner
    // catch and does not take its place.
    throw;
  }
}

// Builds a fixed window of kMinutes labels first and then drops the counts into it, because SQL
// returns no row for a minute without events. The answer pairs the labels with one list of counts
// for each event type.
Json DashboardData::PerMinute(const EventFilter& filter, bool untilNow) {
  std::optional<std::time_t> end;
  if (untilNow) {
    end = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  } else {
    // Ends the window at the last stored event, so an old file shows its last hour instead of an
    // empty present. The filter is left out on purpose: the window stays put when it changes.
    Query last(*db_, "SELECT substr(MAX(received_at), 1, 16) FROM events");
    last.Step();
    // NULL means an empty table: end stays unset, and both lists in the answer stay empty.
    if (!last.IsNull(0)) {
      end = MinuteTime(last.Text(0));
    }
  }
  Json out;
  Json minutes = Json::array();
  std::map<std::string, int> slot;
  if (end) {
    for (int i = 0; i < kMinutes; ++i) {
      // Counts back from the end: if that is 12:30, i = 0 lies 59 minutes earlier at 11:31 and i =
      // 59 is 12:30 itself.
      const std::string label = MinuteText(*end - 60 * (kMinutes - 1 - i));
      slot[label] = i;
      minutes.push_back(label);
    }
  }
  std::map<std::string, std::vector<std::int64_t>> counts;
  if (!minutes.empty()) {
    Query perMinute(*db_,
                    "SELECT substr(received_at, 1, 16) AS minute, event_type, COUNT(*) FROM "
                    "events WHERE received_at >= :from" +
                        Where(filter) + " GROUP BY minute, event_type",
                    filter);
    // Not part of the filter, so Query has not bound it. A text comparison is enough: a time such
    // as 11:31:05 sorts after its own beginning, 11:31.
    perMinute.Bind(":from", minutes.front().get<std::string>());
    while (perMinute.Step()) {
      const auto it = slot.find(perMinute.Text(0));
      if (it == slot.end()) {
        continue; // a clock set back: stored after the window's end
      }
      auto& series = counts[perMinute.Text(1)];
      // The first count of a type creates its row of zeros; after that the size is right and this
      // changes nothing.
      series.resize(minutes.size());
      series[static_cast<std::size_t>(it->second)] = perMinute.Int(2);
    }
  }
  // std::map yields the types in name order, so a series keeps its place among the others between
  // calls.
  Json series = Json::array();
  for (const auto& [type, values] : counts) {
    series.push_back({{"type", type}, {"counts", values}});
  }
  out["minutes"] = std::move(minutes);
  out["series"] = std::move(series);
  return out;
}

// The inner SELECT lists one whole score for each "end_level" event with a numeric "level_score",
// and the statistics and the bins are both built on it. It repeats the field in its WHERE because
// standard SQL does not know the alias score there.
Json DashboardData::Scores(const EventFilter& filter) {
  const EventFilter installation = OnlyInstallation(filter);
  const std::string scores = std::string("SELECT CAST(") + Field(db_->dialect(), "level_score") +
                             " AS BIGINT) AS score FROM events WHERE event_type = '" + kRoundEnd +
                             "' AND " + Field(db_->dialect(), "level_score") + " IS NOT NULL" +
                             Where(installation);
  Json out;
  Query stats(*db_,
              "SELECT COUNT(*), MIN(score), MAX(score), AVG(score) FROM (" + scores + ") AS s",
              installation);
  stats.Step();
  const std::int64_t rounds = stats.Int(0);
  out["rounds"] = rounds;
  out["best"] = stats.Value(2);
  out["mean"] = stats.Value(3);
  Json bins = Json::array();
  // Without a round MIN and MAX are NULL, so there are no bounds to lay bins over and the list
  // stays empty.
  if (rounds > 0) {
    const Bins layout =
        BinsFor(static_cast<double>(stats.Int(1)), static_cast<double>(stats.Int(2)), true);
    std::vector<std::int64_t> counts(static_cast<std::size_t>(layout.count));
    // Binned here: the databases round a score's bin differently when they cast.
    Query binned(*db_, "SELECT score, COUNT(*) FROM (" + scores + ") AS s GROUP BY score",
                 installation);
    // Each row is one distinct score with its number of rounds. With base and width 100, a score
    // of 470 gives floor(3.7) = 3, the bin from 400 to 500; the clamp keeps the index inside
    // counts.
    while (binned.Step()) {
      const auto bin = std::clamp<std::int64_t>(
          static_cast<std::int64_t>(
              std::floor((static_cast<double>(binned.Int(0)) - layout.base) / layout.width)),
          0, layout.count - 1);
      counts[static_cast<std::size_t>(bin)] += binned.Int(1);
    }
    bins = BinsJson(layout, counts);
  }
  out["bins"] = std::move(bins);
  {
    // Counts a different event type, so it cannot come from the score rows above.
    Query reports(*db_,
                  "SELECT COUNT(*) FROM events WHERE event_type = 'level_score_change'" +
                      Where(installation),
                  installation);
    reports.Step();
    out["score_reports"] = reports.Int(0);
  }
  return out;
}

// A session is one run of the app: from its "application_start" to the next one of the same
// installation. Its length is how much the statistics' total app time (and play time) grew in
// between; for the last session of an installation, up to its latest event that carries them.
Json DashboardData::Sessions(const EventFilter& filter) {
  const EventFilter installation = OnlyInstallation(filter);
  struct Session {
    std::string installation;
    // Keeps a NULL installation apart from an empty name: it decides whether the query below gets
    // a value and whether the answer shows null.
    bool hasInstallation = false;
    std::int64_t id = 0;
    std::string startedAt;
    double appStart = 0, playStart = 0;
    // Set from the installation's next start; while appEnd is unset the session counts as open.
    std::optional<double> appEnd, playEnd;
  };
  std::vector<Session> sessions;
  {
    // LEAD fetches the totals of the next start within the same installation, so one query yields
    // both ends of a finished session. Starts with app totals of 100 and 250 seconds make the
    // first session 150 seconds long. The window keeps installations apart even when their events
    // are stored in turns.
    Query starts(*db_,
                 "SELECT id, installation_id, received_at, app, played, LEAD(app) OVER w, "
                 "LEAD(played) OVER w FROM (SELECT id, installation_id, received_at, " +
                     Field(db_->dialect(), "total_app_time") + " AS app, " +
                     Field(db_->dialect(), "total_played_time") +
                     " AS played FROM events WHERE event_type = '" + kAppStart + "'" +
                     Where(installation) +
                     ") AS s WINDOW w AS (PARTITION BY installation_id ORDER BY id) ORDER BY id",
                 installation);
    while (starts.Step()) {
      Session s;
      s.id = starts.Int(0);
      s.hasInstallation = !starts.IsNull(1);
      s.installation = starts.Text(1);
      s.startedAt = starts.Text(2);
      s.appStart = starts.Real(3);
      s.playStart = starts.Real(4);
      if (!starts.IsNull(5)) {
        s.appEnd = starts.Real(5);
        s.playEnd = starts.Real(6);
      }
      sessions.push_back(std::move(s));
    }
  }
  Json list = Json::array();
  std::vector<double> lengths;
  double lengthSum = 0;
  // The rows came by rising id, so walking backwards meets the newest first, and the list fills
  // with the latest sessions.
  for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
    Session& s = *it;
    const bool open = !s.appEnd;
    if (open) {
      // IS NOT DISTINCT FROM counts two NULLs as equal, which = does not, so a session without an
      // installation finds its events too.
      Query last(*db_, "SELECT MAX(app), MAX(played) FROM (SELECT " +
                           Field(db_->dialect(), "total_app_time") + " AS app, " +
                           Field(db_->dialect(), "total_played_time") +
                           " AS played FROM events WHERE installation_id IS NOT DISTINCT FROM "
                           ":session_installation AND id > :id) AS s");
      // Left unbound for a session without an installation; SQLite reads an unbound parameter as
      // NULL.
      if (s.hasInstallation) {
        last.Bind(":session_installation", s.installation);
      }
      last.Bind(":id", s.id);
      last.Step();
      // If no later event carries a total, the session ends where it began and has length 0.
      s.appEnd = last.IsNull(0) ? s.appStart : std::max(s.appStart, last.Real(0));
      s.playEnd = last.IsNull(1) ? s.playStart : std::max(s.playStart, last.Real(1));
    }
    // Totals can be lower at the end than at the start: from 500 to 20 would give -480, and 0 is
    // reported instead.
    const double length = std::max(0.0, *s.appEnd - s.appStart);
    const double played = std::max(0.0, *s.playEnd - s.playStart);
    lengths.push_back(length);
    lengthSum += length;
    if (static_cast<int>(list.size()) < kLatestSessions) {
      list.push_back({{"installation_id", s.hasInstallation ? Json(s.installation) : Json()},
                      {"started_at", s.startedAt},
                      {"app_seconds", length},
                      {"played_seconds", played},
                      {"open", open}});
    }
  }
  Json out;
  out["count"] = sessions.size();
  // A default Json is null, so no sessions give a null mean and no division by zero.
  out["mean_seconds"] = lengths.empty() ? Json() : Json(lengthSum / lengths.size());
  out["latest"] = std::move(list);
  Json bins = Json::array();
  if (!lengths.empty()) {
    const auto [low, high] = std::minmax_element(lengths.begin(), lengths.end());
    // Lengths are fractions of seconds, so the width may be below 1 here, unlike for scores.
    const Bins layout = BinsFor(*low, *high, false);
    std::vector<std::int64_t> counts(static_cast<std::size_t>(layout.count));
    for (const double length : lengths) {
      // Division of doubles can land a hair off a bin's edge, so the index is clamped before it is
      // used.
      const auto bin = std::clamp<std::int64_t>(
          static_cast<std::int64_t>(std::floor((length - layout.base) / layout.width)), 0,
          layout.count - 1);
      ++counts[static_cast<std::size_t>(bin)];
    }
    bins = BinsJson(layout, counts);
  }
  out["bins"] = std::move(bins);
  return out;
}

Json DashboardData::Framerates(const EventFilter& filter) {
  const EventFilter installation = OnlyInstallation(filter);
  Json out;
  {
    // Asked apart from the list below, which is cut at kLatestFramerates, so the count and the
    // lowest rate cover every such event.
    Query count(*db_,
                std::string("SELECT COUNT(*), MIN(") + Field(db_->dialect(), "fps") +
                    ") FROM events WHERE event_type = '" + kCriticalFramerate + "'" +
                    Where(installation),
                installation);
    count.Step();
    out["count"] = count.Int(0);
    out["lowest_fps"] = count.Value(1);
  }
  Query latest(*db_,
               "SELECT id, received_at, installation_id, " + Field(db_->dialect(), "fps") + ", " +
                   Field(db_->dialect(), "level_time") + ", " + Field(db_->dialect(), "levelId") +
                   " FROM events WHERE event_type = '" + kCriticalFramerate + "'" +
                   Where(installation) + " ORDER BY id DESC LIMIT " +
                   std::to_string(kLatestFramerates),
               installation);
  Json list = Json::array();
  while (latest.Step()) {
    // Field gives NULL for a number the event lacks, and Value carries it into the answer as null,
    // where 0 would read as a measured rate.
    list.push_back({{"id", latest.Int(0)},
                    {"received_at", latest.Text(1)},
                    {"installation_id", latest.Value(2)},
                    {"fps", latest.Value(3)},
                    {"level_time", latest.Value(4)},
                    {"level_id", latest.Value(5)}});
  }
  out["latest"] = std::move(list);
  return out;
}

// The latest batches, with the installation filter those that hold an event of it (a batch
// comes from one device, so that is all of its events).
Json DashboardData::Batches(const EventFilter& filter) {
  // Copes with three kinds of file: headers with batch ids in the events, headers whose events are
  // found by a run of ids, and no headers at all, where the receive time stands for the batch.
  const EventFilter installation = OnlyInstallation(filter);
  Json out;
  Json list = Json::array();
  const bool headersKnown = HasTable("batch_headers");
  out["headers_known"] = headersKnown;
  // Before events named their batch, a batch's events were the run of ids from its first.
  const std::string ofBatch = batchIds_ ? "batch_id = :batch"
                                        : "id >= CAST(:first AS BIGINT) AND id < "
                                          "CAST(:first AS BIGINT) + CAST(:count AS BIGINT)";
  // Lists the types of one batch in the order they first occur in it. Without batch ids the range
  // serves: first 41 and count 3 select the events 41, 42 and 43.
  auto typesOf = [&](std::int64_t batch, std::int64_t first, std::int64_t count) {
    Json types = Json::array();
    Query query(*db_, "SELECT event_type, COUNT(*) FROM events WHERE " + ofBatch +
                          " GROUP BY event_type ORDER BY MIN(id)");
    // Binds all three names though the text holds either :batch or the other two; a name that the
    // text lacks must be passed over.
    query.Bind(":batch", batch).Bind(":first", first).Bind(":count", count);
    while (query.Step()) {
      types.push_back({{"type", query.Text(0)}, {"count", query.Int(1)}});
    }
    return types;
  };
  if (headersKnown) {
    std::string holds;
    // EXISTS lists a batch once however many of its events match, where a join would repeat it for
    // each.
    if (installation.installationId) {
      holds = batchIds_ ? " WHERE EXISTS (SELECT 1 FROM events e WHERE e.batch_id = b.id AND "
                          "e.installation_id = :installation)"
                        : " WHERE EXISTS (SELECT 1 FROM events e WHERE e.id >= b.first_event_id "
                          "AND e.id < b.first_event_id + b.events AND "
                          "e.installation_id = :installation)";
    }
    Query batches(*db_,
                  "SELECT id, received_at, events, first_event_id, app_version, device_type, "
                  "user_agent, app_key_tail FROM batch_headers b" +
                      holds + " ORDER BY id DESC LIMIT " + std::to_string(kLatestBatches),
                  installation);
    while (batches.Step()) {
      Json batch = {{"id", batches.Int(0)},
                    {"received_at", batches.Text(1)},
                    {"events", batches.Int(2)},
                    {"app_version", batches.Value(4)},
                    {"device_type", batches.Value(5)},
                    {"user_agent", batches.Value(6)},
                    // Masked again: a file written by another tool may hold more of it.
                    {"app_key", AppKeyMask::Tail(batches.Text(7))}};
      // Without batch ids the run of events cannot be placed unless its first id is known, so the
      // types stay empty.
      batch["types"] = !batchIds_ && batches.IsNull(3)
                           ? Json::array()
                           : typesOf(batches.Int(0), batches.Int(3), batches.Int(2));
      list.push_back(std::move(batch));
    }
  } else {
    // A file from before the headers were kept: the events of one batch share a receive time.
    Query batches(*db_,
                  "SELECT received_at, COUNT(*), MIN(id) FROM events GROUP BY received_at" +
                      std::string(installation.installationId
                                      ? " HAVING MAX(CASE WHEN installation_id = :installation "
                                        "THEN 1 ELSE 0 END) = 1"
                                      : "") +
                      " ORDER BY MIN(id) DESC LIMIT " + std::to_string(kLatestBatches),
                  installation);
    // The installation is tested in HAVING, after the grouping, so "events" counts the whole
    // batch; a WHERE would count only the matching events.
    while (batches.Step()) {
      // Has the same keys as a batch with a header, null where nothing was kept, so the page reads
      // both kinds alike.
      Json batch = {
          {"id", nullptr},          {"received_at", batches.Text(0)}, {"events", batches.Int(1)},
          {"app_version", nullptr}, {"device_type", nullptr},         {"user_agent", nullptr},
          {"app_key", nullptr}};
      Json types = Json::array();
      Query query(*db_, "SELECT event_type, COUNT(*) FROM events WHERE received_at = :at "
                        "GROUP BY event_type ORDER BY MIN(id)");
      query.Bind(":at", batches.Text(0));
      while (query.Step()) {
        types.push_back({{"type", query.Text(0)}, {"count", query.Int(1)}});
      }
      batch["types"] = std::move(types);
      list.push_back(std::move(batch));
    }
  }
  out["latest"] = std::move(list);
  return out;
}

// Pages backwards by id and not by offset, so events stored between two requests do not shift the
// next page.
Json DashboardData::Events(const EventFilter& filter, std::optional<std::int64_t> beforeId,
                           int limit) {
  // Done before the query because the test for a full page below compares with this same number.
  limit = std::clamp(limit, 1, kLongestPage);
  std::lock_guard lock(mutex_);
  Query events(*db_,
               "SELECT id, received_at, event_type, installation_id, local_ts_millis, online, "
               "value, raw FROM events WHERE TRUE" +
                   Where(filter) + (beforeId ? " AND id < :before" : "") +
                   " ORDER BY id DESC LIMIT :limit",
               filter);
  if (beforeId) {
    events.Bind(":before", *beforeId);
  }
  events.Bind(":limit", static_cast<std::int64_t>(limit));
  Json list = Json::array();
  std::int64_t lastId = 0;
  while (events.Step()) {
    lastId = events.Int(0);
    const std::string value = events.Text(6);
    std::optional<Json> decoded = DecodedValue(value);
    // Tells the reader of the answer a JSON string from plain text, as both arrive as strings in
    // "value".
    const bool isJson = decoded.has_value();
    list.push_back({{"id", lastId},
                    {"received_at", events.Text(1)},
                    {"event_type", events.Text(2)},
                    {"installation_id", events.Value(3)},
                    {"local_ts_millis", events.Value(4)},
                    {"online", events.IsNull(5) ? Json() : Json(events.Int(5) != 0)},
                    {"fields", EnrichedFields(events.Text(7))},
                    {"value", isJson ? std::move(*decoded) : Json(value)},
                    {"value_is_json", isJson}});
  }
  Json out;
  // A full page may have more behind it, so its lowest id is handed out for the next request's
  // beforeId. With 100 events and a limit of 50 the second page is full too, and a third, empty
  // one ends the run with null.
  out["next_before"] = static_cast<int>(list.size()) == limit ? Json(lastId) : Json();
  out["events"] = std::move(list);
  return out;
}

} // namespace collector
