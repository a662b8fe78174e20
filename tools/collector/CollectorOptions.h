#pragma once

#include <optional>
#include <string>
#include <vector>

namespace collector {

// Mixed picks one of the other three at random for each failing request.
enum class FailMode { Status, Reset, Slow, Mixed };

// What the collector listens on, where it stores and how it misbehaves on purpose.
struct CollectorOptions {
  int port = 0; // 0 picks a free port
  std::string dbPath = "events.db";
  std::optional<std::string> appKey; // when set, X-App-Key must equal it

  // Requests chosen to fail: every k-th one when failEvery > 0, else each with failShare.
  double failShare = 0;
  int failEvery = 0;
  FailMode failMode = FailMode::Status;
  int failStatus = 500;
  int slowMs = 2000;
  unsigned seed = 1; // of the generator that picks failing requests

  double maxSeconds = 0; // 0 runs until a signal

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
