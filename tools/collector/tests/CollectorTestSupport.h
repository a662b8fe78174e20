#pragma once

#include <httplib.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace collector::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
  TempFolder() {
    std::random_device device;
    path_ = std::filesystem::temp_directory_path() /
            ("fruitmerge-collector-test-" + std::to_string(device()) + std::to_string(device()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// The headers the kit puts on every request, less Content-Type, which the client sets.
inline httplib::Headers KitHeaders() {
  return {{"X-Device-Type", "android"},
          {"X-App-Version", "1.0.0"},
          {"X-App-Key", "test-key"},
          {"User-Agent", "com.example.fruitmerge-android-1.0.0"}};
}

// Sends a POST /ev with exactly the given header lines (the client library would add a
// User-Agent of its own) and returns the status of the answer, or -1 when none came.
inline int RawPost(int port, const std::vector<std::string>& headerLines, const std::string& body) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  std::string request = "POST /ev HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  for (const auto& line : headerLines) {
    request += line + "\r\n";
  }
  request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    close(fd);
    return -1;
  }
  std::string answer;
  char chunk[512];
  ssize_t n = 0;
  while ((n = recv(fd, chunk, sizeof chunk, 0)) > 0) {
    answer.append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  // "HTTP/1.1 400 Bad Request"
  if (answer.size() < 12 || answer.compare(0, 5, "HTTP/") != 0) {
    return -1;
  }
  return std::stoi(answer.substr(9, 3));
}

struct Row {
  std::string receivedAt;
  std::string eventType;
  std::string installationId; // "<null>" for SQL NULL
  std::string localTsMillis;
  std::string online;
  std::string value;
  std::string raw;
};

// Reads the table back through a connection of its own, as a user's sqlite3 would.
inline std::vector<Row> ReadRows(const std::string& dbPath) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + dbPath);
  }
  sqlite3_stmt* stmt = nullptr;
  const char* sql = "SELECT received_at, event_type, installation_id, local_ts_millis, online, "
                    "value, raw FROM events ORDER BY id";
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(message);
  }
  auto text = [&](int column) -> std::string {
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL) {
      return "<null>";
    }
    return reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  };
  std::vector<Row> rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    rows.push_back({text(0), text(1), text(2), text(3), text(4), text(5), text(6)});
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

} // namespace collector::testing
