#pragma once

#include <libpq-fe.h>

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace collector::testing {

// A PostgreSQL server of its own, made by Debian's initdb in a temporary folder and reached on a
// socket in that folder only (no TCP port). PostgreSQL refuses to run as root: under root the
// server's files belong to the unprivileged user "nobody" and its programs run as that user.
class PostgresServer {
public:
  // Why no server can be made here, or nothing when one can.
  static std::optional<std::string> Missing() {
    if (Bin().empty()) {
      return "PostgreSQL is not installed: no initdb under /usr/lib/postgresql/*/bin "
             "(scripts/setup.sh installs the postgresql package)";
    }
    if (geteuid() == 0 && (getpwnam("nobody") == nullptr || access("/usr/sbin/runuser", X_OK))) {
      return "running as root without a user \"nobody\" and runuser to run PostgreSQL as";
    }
    return std::nullopt;
  }

  // fsync: whether the server waits for the disk at each commit, as a real one does; tests
  // that measure nothing leave it off.
  explicit PostgresServer(bool fsync = false) : fsync_(fsync) {
    std::random_device device;
    folder_ = std::filesystem::temp_directory_path() /
              ("fruitmerge-pg-" + std::to_string(device() % 1000000000u));
    std::filesystem::create_directories(folder_);
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (nobody == nullptr || chown(folder_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
        throw std::runtime_error("cannot hand " + folder_.string() + " to nobody");
      }
    }
    if (Run({Bin() + "/initdb", "-D", Data(), "-U", "fruitmerge", "-A", "trust", "-E", "UTF8",
             "--locale=C", "--no-sync"}) != 0) {
      throw std::runtime_error("initdb failed, see " + (folder_ / "initdb.log").string());
    }
    Start();
  }
  ~PostgresServer() {
    Run({Bin() + "/pg_ctl", "-D", Data(), "-m", "immediate", "-w", "stop"});
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  void Start() {
    const std::string options = "-k " + folder_.string() + " -c listen_addresses='' -p 5432" +
                                (fsync_ ? "" : " -F") + " -c max_connections=200";
    if (Run({Bin() + "/pg_ctl", "-D", Data(), "-l", (folder_ / "server.log").string(), "-w", "-t",
             "60", "-o", options, "start"}) != 0) {
      throw std::runtime_error("pg_ctl start failed, see " + (folder_ / "server.log").string());
    }
  }
  void Stop() {
    if (Run({Bin() + "/pg_ctl", "-D", Data(), "-m", "fast", "-w", "stop"}) != 0) {
      throw std::runtime_error("pg_ctl stop failed");
    }
  }

  std::string Url(const std::string& database = "postgres") const {
    return "postgresql:///" + database + "?host=" + folder_.string() + "&port=5432&user=fruitmerge";
  }

  // A new empty database on the server; its URL.
  std::string CreateDatabase(const std::string& name) {
    Execute("CREATE DATABASE " + name);
    return Url(name);
  }

  // Runs one statement on the given database; throws with the server's message on a failure.
  void Execute(const std::string& sql, const std::string& database = "postgres") const {
    PGconn* conn = PQconnectdb(Url(database).c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    const bool ok =
        PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    const std::string message = PQerrorMessage(conn);
    PQclear(result);
    PQfinish(conn);
    if (!ok) {
      throw std::runtime_error(sql + ": " + message);
    }
  }

  // The first column of the first row of a query, as text; "<null>" for NULL.
  std::string Scalar(const std::string& sql, const std::string& database = "postgres") const {
    PGconn* conn = PQconnectdb(Url(database).c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    std::string value = "<error: " + std::string(PQerrorMessage(conn)) + ">";
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0) {
      value = PQgetisnull(result, 0, 0) ? "<null>" : PQgetvalue(result, 0, 0);
    }
    PQclear(result);
    PQfinish(conn);
    return value;
  }

private:
  static std::string Bin() {
    std::error_code error;
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
      if (std::filesystem::exists(entry.path() / "bin" / "initdb") &&
          (found.empty() || entry.path().string() > found)) {
        found = entry.path().string();
      }
    }
    return found.empty() ? found : found + "/bin";
  }
  std::string Data() const { return (folder_ / "data").string(); }

  // Runs a PostgreSQL program, as nobody under root, its output into the folder's log.
  int Run(std::vector<std::string> args) const {
    if (geteuid() == 0) {
      args.insert(args.begin(), {"/usr/sbin/runuser", "-u", "nobody", "--"});
    }
    std::vector<char*> argv;
    for (auto& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const std::string log = (folder_ / "initdb.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // The server must not keep the test's standard input or its pipes open.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::filesystem::path folder_;
  bool fsync_;
};

} // namespace collector::testing
