#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace collector {

// Mixed picks one of the other three at random for each failing request.
enum class FailMode { Status, Reset, Slow, Mixed };

// What the collector listens on, where it stores and how it misbehaves on purpose.
struct CollectorOptions {
  int port = 0; // 0 picks a free port
  // Where to listen: loopback unless the collector serves other machines (a team server).
  std::string bindAddress = "127.0.0.1";
  // Host header values answered besides 127.0.0.1, localhost and [::1] (any port): the names a
  // team server is reached by. Every other name is refused, so a page whose own name was
  // rebound to this machine cannot post to it or read it.
  std::vector<std::string> hostNames;
  // A SQLite file, or a PostgreSQL URL ("postgresql://..." or "postgres://...").
  std::string dbPath = "events.db";
  // Connections each collector keeps to PostgreSQL for storing batches.
  int dbConnections = 4;
  std::optional<std::string> appKey; // when set, X-App-Key must equal it

  // Requests chosen to fail: every k-th one when failEvery > 0, else each with failShare.
  double failShare = 0;
  int failEvery = 0;
  FailMode failMode = FailMode::Status;
  int failStatus = 500;
  int slowMs = 2000;
  unsigned seed = 1; // of the generator that picks failing requests

  double maxSeconds = 0; // 0 runs until a signal

  // What one request may cost. A batch of 500 events is some hundred kilobytes.
  std::size_t maxBodyBytes = 4u << 20;     // as sent, compressed or not
  std::size_t maxInflatedBytes = 8u << 20; // after Content-Encoding is undone
  // A request must arrive whole within this time; a client may keep this many connections.
  double requestSeconds = 20;
  int clientConnections = 8;
  int threads = 64;

  // Off: the file is opened read-only for the dashboard and POST /ev stores nothing.
  bool ingest = true;
  // Chart.js for the dashboard's charts; empty looks in the places Debian's package uses.
  std::string chartJsPath;

  // Parses the command line arguments (without the program name). Throws std::invalid_argument
  // with a short reason on an unknown option or a bad value.
  static CollectorOptions Parse(const std::vector<std::string>& args);
  static const char* Usage();
};

} // namespace collector
