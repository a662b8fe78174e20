// The PostgreSQL side of SqlDatabase: a team's store that several collectors share.
#include "tools/collector/SqlDatabase.h"

#include <libpq-fe.h>

#include <cctype>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

namespace collector {

namespace {

// Type numbers of pg_type that the store's columns and aggregates come as.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700;

// ":name" becomes "$1" and so on, the same name the same number; "::type" casts and quoted
// texts are left alone.
std::string Numbered(const std::string& sql, const std::vector<SqlParam>& params,
                     std::vector<const SqlValue*>& values) {
  // Values receives pointers into params, which must outlive their use. "a = :x AND b = :y OR c =
  // :x" becomes "a = $1 AND b = $2 OR c = $1", with two values.
  std::string out;
  std::unordered_map<std::string_view, const SqlValue*> given;
  for (const auto& param : params) {
    given[param.name] = &param.value;
  }
  std::unordered_map<std::string, std::size_t> numbers;
  auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    // A doubled quote needs no case of its own: 'it''s' is copied as 'it' and then 's'. An
    // unclosed text runs to the end.
    if (c == '\'') {
      const std::size_t end = sql.find('\'', i + 1);
      const std::size_t stop = end == std::string::npos ? sql.size() : end + 1;
      out.append(sql, i, stop - i);
      i = stop - 1;
      continue;
    }
    // Both colons are consumed here; otherwise the second one in "::int" would be taken for the
    // start of a parameter.
    if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
      out += "::";
      ++i;
      continue;
    }
    if (c == ':' && i + 1 < sql.size() && isName(sql[i + 1])) {
      std::size_t end = i + 1;
      while (end < sql.size() && isName(sql[end])) {
        ++end;
      }
      const std::string name = sql.substr(i, end - i);
      // The number is worked out before the insertion, so the first name gets 1, and number n
      // belongs to values[n - 1]. A name that was given no value gets a null pointer, which Run
      // sends as NULL.
      const auto [it, added] = numbers.try_emplace(name, numbers.size() + 1);
      if (added) {
        const auto value = given.find(name);
        values.push_back(value != given.end() ? value->second : nullptr);
      }
      out += "$" + std::to_string(it->second);
      i = end - 1;
      continue;
    }
    out += c;
  }
  return out;
}

// Callers must sort out null first, as the last line throws on it. Seventeen significant digits
// let a double come back exactly the same.
std::string AsText(const SqlValue& value) {
  if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", *d);
    return text;
  }
  return std::get<std::string>(value);
}

// Owns the result, which libpq holds in memory apart from the connection, so rows stay readable
// while other statements run. Step must succeed before a column is read, since row_ starts before
// the first row.
class PostgresRows : public SqlRows {
public:
  explicit PostgresRows(PGresult* result) : result_(result) {}
  ~PostgresRows() override { PQclear(result_); }
  PostgresRows(const PostgresRows&) = delete;
  PostgresRows& operator=(const PostgresRows&) = delete;

  bool Step() override { return ++row_ < PQntuples(result_); }
  bool IsNull(int column) const override { return PQgetisnull(result_, row_, column) != 0; }
  std::int64_t Int(int column) const override {
    // Booleans arrive as "t" or "f", which strtoll would read as 0 either way.
    if (PQftype(result_, column) == kBool) return Raw(column)[0] == 't' ? 1 : 0;
    return std::strtoll(Raw(column), nullptr, 10);
  }
  double Real(int column) const override { return std::strtod(Raw(column), nullptr); }
  std::string Text(int column) const override {
    return std::string(Raw(column), static_cast<std::size_t>(PQgetlength(result_, row_, column)));
  }
  nlohmann::ordered_json Value(int column) const override {
    if (IsNull(column)) {
      return nullptr;
    }
    switch (PQftype(result_, column)) {
    case kBool:
    case kInt2:
    case kInt4:
    case kInt8:
      return Int(column);
    case kFloat4:
    case kFloat8:
      return Real(column);
    case kNumeric: {
      // Whole numbers read as integers, as SQLite gives them.
      const std::string text = Text(column);
      // At most 18 characters are sure to fit 64 bits: "42" becomes the integer 42, "42.5" a
      // double, and a longer whole number a double too, with possible rounding.
      if (text.find_first_of(".eE") == std::string::npos && text.size() < 19) {
        return Int(column);
      }
      return Real(column);
    }
    default:
      return Text(column);
    }
  }

private:
  const char* Raw(int column) const { return PQgetvalue(result_, row_, column); }

  PGresult* result_;
  int row_ = -1;
};

class PostgresDatabase : public SqlDatabase {
public:
  PostgresDatabase(const std::string& url, bool readOnly) : url_(url), readOnly_(readOnly) {
    Connect();
  }
  ~PostgresDatabase() override { PQfinish(conn_); }
  PostgresDatabase(const PostgresDatabase&) = delete;
  PostgresDatabase& operator=(const PostgresDatabase&) = delete;

  SqlDialect dialect() const override { return SqlDialect::Postgres; }

  std::unique_ptr<SqlRows> Run(const std::string& sql,
                               const std::vector<SqlParam>& params) override {
    // A statement that meets a lost connection is not sent again, as it may have taken effect; it
    // throws, and the next Run connects anew.
    if (PQstatus(conn_) != CONNECTION_OK) {
      Connect();
    }
    std::vector<const SqlValue*> values;
    const std::string text = Numbered(sql, params, values);
    // Sized up front, because growing the vector could move the strings and leave the pointers
    // dangling. Pointers left null are sent as NULL.
    std::vector<std::string> texts(values.size());
    std::vector<const char*> pointers(values.size(), nullptr);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i] != nullptr && !std::holds_alternative<std::monostate>(*values[i])) {
        texts[i] = AsText(*values[i]);
        pointers[i] = texts[i].c_str();
      }
    }
    // Without given types the server infers each parameter's from the statement. The final 0 asks
    // for results as text, which the row readers parse.
    PGresult* result = PQexecParams(conn_, text.c_str(), static_cast<int>(pointers.size()), nullptr,
                                    pointers.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
      return std::make_unique<PostgresRows>(result);
    }
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    // The code and message are copied out because PQclear frees the memory they point into.
    const std::string code = state != nullptr ? state : "";
    const std::string message =
        "PostgreSQL: " +
        std::string(result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
    PQclear(result);
    // Class 08 is a lost connection; 57P01 to 57P03 a server shutting down or starting.
    if (PQstatus(conn_) != CONNECTION_OK || code.rfind("08", 0) == 0 ||
        code.rfind("57P0", 0) == 0 || code == "53300") {
      throw StoreUnavailable(message);
    }
    throw std::runtime_error(message);
  }

  bool HasTable(const std::string& name) override {
    // to_regclass gives NULL for an unknown table instead of an error, which inside a transaction
    // would make the statements after it fail.
    SqlQuery query(*this, "SELECT to_regclass(:name) IS NOT NULL");
    query.Bind(":name", name);
    return query.Step() && query.Int(0) != 0;
  }

private:
  void Connect() {
    // PQfinish accepts null, so the first connection and a later one take the same path.
    PQfinish(conn_);
    // A server that does not answer must not hold a request for minutes; the URL may say
    // otherwise, as it comes last.
    const char* keys[] = {"connect_timeout", "dbname", nullptr};
    const char* values[] = {"5", url_.c_str(), nullptr};
    // The final 1 lets the dbname entry hold a whole connection URL instead of a plain name.
    conn_ = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn_) != CONNECTION_OK) {
      const std::string message =
          "cannot connect to PostgreSQL: " +
          std::string(conn_ != nullptr ? PQerrorMessage(conn_) : "out of memory");
      throw StoreUnavailable(message);
    }
    // "relation already exists, skipping" and the like are not the collector's to print.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    if (readOnly_) {
      // The setting belongs to the session and is lost with it, so it is made on each connect, not
      // once in the constructor.
      Execute("SET default_transaction_read_only = on");
    }
  }

  std::string url_;
  bool readOnly_;
  PGconn* conn_ = nullptr;
};

} // namespace

// The connection is made before this returns; a server that cannot be reached shows as
// StoreUnavailable here, not at the first statement.
std::unique_ptr<SqlDatabase> OpenPostgres(const std::string& url, bool readOnly) {
  return std::make_unique<PostgresDatabase>(url, readOnly);
}

} // namespace collector
