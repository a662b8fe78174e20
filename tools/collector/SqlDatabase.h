#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace collector {

// The database cannot be reached or is too busy just now (PostgreSQL stopped or restarting,
// a SQLite file locked past the wait): the client may send the same batch again later.
class StoreUnavailable : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

enum class SqlDialect { Sqlite, Postgres };

using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

struct SqlParam {
  std::string name; // as written in the statement, ":type"
  SqlValue value;
};

// The rows of one statement, read forward once.
class SqlRows {
public:
  virtual ~SqlRows() = default;
  // Moves to the next row; false after the last. Throws std::runtime_error on a failure.
  virtual bool Step() = 0;
  virtual bool IsNull(int column) const = 0;
  virtual std::int64_t Int(int column) const = 0;
  virtual double Real(int column) const = 0;
  virtual std::string Text(int column) const = 0;
  // The column as JSON: null, an integer, a number or a text, by the column's type.
  virtual nlohmann::ordered_json Value(int column) const = 0;
};

// One connection to the store's database. Statements name their parameters ":name"; a name the
// text does not hold is ignored, so one parameter list serves statements with optional filters.
// Not safe to share between threads: callers lock or keep one per thread.
class SqlDatabase {
public:
  virtual ~SqlDatabase() = default;
  virtual SqlDialect dialect() const = 0;
  virtual std::unique_ptr<SqlRows> Run(const std::string& sql,
                                       const std::vector<SqlParam>& params) = 0;
  // Runs one statement without parameters and drops its rows.
  void Execute(const std::string& sql) { Run(sql, {})->Step(); }
  virtual bool HasTable(const std::string& name) = 0;
};

// "postgresql://..." and "postgres://..." name a PostgreSQL database; anything else is a file.
bool IsPostgresUrl(const std::string& where);
// Opens the SQLite file (created when writable) or connects to the PostgreSQL database. Throws
// std::runtime_error when it cannot; StoreUnavailable when PostgreSQL does not answer.
std::unique_ptr<SqlDatabase> OpenDatabase(const std::string& where, bool readOnly);
std::unique_ptr<SqlDatabase> OpenSqlite(const std::string& path, bool readOnly);
std::unique_ptr<SqlDatabase> OpenPostgres(const std::string& url, bool readOnly);

// A statement whose parameters are bound one by one and which runs at its first Step.
class SqlQuery {
public:
  SqlQuery(SqlDatabase& db, std::string sql) : db_(db), sql_(std::move(sql)) {}

  SqlQuery& Bind(const std::string& name, SqlValue value) {
    params_.push_back({name, std::move(value)});
    return *this;
  }
  bool Step() {
    if (!rows_) {
      rows_ = db_.Run(sql_, params_);
    }
    return rows_->Step();
  }
  bool IsNull(int column) const { return rows_->IsNull(column); }
  std::int64_t Int(int column) const { return rows_->Int(column); }
  double Real(int column) const { return rows_->Real(column); }
  std::string Text(int column) const { return rows_->Text(column); }
  nlohmann::ordered_json Value(int column) const { return rows_->Value(column); }

private:
  SqlDatabase& db_;
  std::string sql_;
  std::vector<SqlParam> params_;
  std::unique_ptr<SqlRows> rows_;
};

} // namespace collector
