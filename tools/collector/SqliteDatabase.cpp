// The SQLite side of SqlDatabase: the collector's default store, a file beside it.
#include "tools/collector/SqlDatabase.h"

#include <sqlite3.h>

namespace collector {

namespace {

[[noreturn]] void Fail(sqlite3* db, int code, const std::string& what) {
  const std::string message = what + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
    throw StoreUnavailable(message);
  }
  throw std::runtime_error(message);
}

// Rows taken from a live statement; a statement that writes is run to its end at once (its
// RETURNING rows kept), so that nothing is in progress when its transaction commits.
class SqliteRows : public SqlRows {
public:
  SqliteRows(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {
    if (sqlite3_stmt_readonly(stmt_) == 0) {
      try {
        while (StepLive()) {
          std::vector<SqlValue> row;
          for (int c = 0; c < sqlite3_column_count(stmt_); ++c) {
            row.push_back(LiveValue(c));
          }
          kept_.push_back(std::move(row));
        }
      } catch (...) {
        sqlite3_finalize(stmt_);
        throw;
      }
      buffered_ = true;
    }
  }
  ~SqliteRows() override { sqlite3_finalize(stmt_); }
  SqliteRows(const SqliteRows&) = delete;
  SqliteRows& operator=(const SqliteRows&) = delete;

  bool Step() override {
    if (buffered_) {
      return ++next_ <= kept_.size();
    }
    return StepLive();
  }
  bool IsNull(int column) const override {
    return std::holds_alternative<std::monostate>(Get(column));
  }
  std::int64_t Int(int column) const override {
    const SqlValue value = Get(column);
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const auto* d = std::get_if<double>(&value)) return static_cast<std::int64_t>(*d);
    if (const auto* s = std::get_if<std::string>(&value)) return std::atoll(s->c_str());
    return 0;
  }
  double Real(int column) const override {
    const SqlValue value = Get(column);
    if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* s = std::get_if<std::string>(&value)) return std::atof(s->c_str());
    return 0;
  }
  std::string Text(int column) const override {
    const SqlValue value = Get(column);
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&value)) return std::to_string(*d);
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    return {};
  }
  nlohmann::ordered_json Value(int column) const override {
    const SqlValue value = Get(column);
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    return nullptr;
  }

private:
  bool StepLive() {
    const int result = sqlite3_step(stmt_);
    if (result == SQLITE_ROW) {
      return true;
    }
    if (result != SQLITE_DONE) {
      Fail(db_, result, "statement failed");
    }
    return false;
  }
  SqlValue LiveValue(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_NULL:
      return std::monostate{};
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt_, column);
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
      return text != nullptr
                 ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
    }
    }
  }
  SqlValue Get(int column) const {
    return buffered_ ? kept_[next_ - 1][static_cast<std::size_t>(column)] : LiveValue(column);
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  bool buffered_ = false;
  std::vector<std::vector<SqlValue>> kept_;
  std::size_t next_ = 0;
};

class SqliteDatabase : public SqlDatabase {
public:
  SqliteDatabase(const std::string& path, bool readOnly) {
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // Opening is lazy in SQLite: a first read tells a file that is not a database.
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK ||
        sqlite3_exec(db_, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
      const std::string message =
          "cannot open " + path + ": " + (db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory");
      sqlite3_close(db_);
      throw std::runtime_error(message);
    }
    // Another process may read or write the file meanwhile.
    sqlite3_busy_timeout(db_, 5000);
    if (readOnly) {
      sqlite3_exec(db_, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    }
  }
  ~SqliteDatabase() override { sqlite3_close(db_); }
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  SqlDialect dialect() const override { return SqlDialect::Sqlite; }

  std::unique_ptr<SqlRows> Run(const std::string& sql,
                               const std::vector<SqlParam>& params) override {
    sqlite3_stmt* stmt = nullptr;
    const int prepared = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
    if (prepared != SQLITE_OK) {
      Fail(db_, prepared, "cannot prepare " + sql.substr(0, 60));
    }
    for (const auto& [name, value] : params) {
      const int index = sqlite3_bind_parameter_index(stmt, name.c_str());
      if (index == 0) {
        continue;
      }
      if (const auto* i = std::get_if<std::int64_t>(&value)) {
        sqlite3_bind_int64(stmt, index, *i);
      } else if (const auto* d = std::get_if<double>(&value)) {
        sqlite3_bind_double(stmt, index, *d);
      } else if (const auto* s = std::get_if<std::string>(&value)) {
        sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_null(stmt, index);
      }
    }
    return std::make_unique<SqliteRows>(db_, stmt);
  }

  bool HasTable(const std::string& name) override {
    SqlQuery query(*this, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = :name");
    query.Bind(":name", name);
    return query.Step();
  }

private:
  sqlite3* db_ = nullptr;
};

} // namespace

bool IsPostgresUrl(const std::string& where) {
  return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

std::unique_ptr<SqlDatabase> OpenSqlite(const std::string& path, bool readOnly) {
  return std::make_unique<SqliteDatabase>(path, readOnly);
}

std::unique_ptr<SqlDatabase> OpenDatabase(const std::string& where, bool readOnly) {
  return IsPostgresUrl(where) ? OpenPostgres(where, readOnly) : OpenSqlite(where, readOnly);
}

} // namespace collector
