// fruitmerge-collector: an event endpoint that stores the game's analytics batches in SQLite
// or PostgreSQL.
#include "tools/collector/CollectorOptions.h"
#include "tools/collector/EventCollector.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

namespace {

// Written by the signal handler and polled by main. A sig_atomic_t can be written from a handler
// in one piece, and 0 means that no signal has come, as signal numbers are positive.
volatile std::sig_atomic_t stopSignal = 0;

void OnSignal(int signal) { stopSignal = signal; }

void PrintLine(const std::string& line) {
  // Output to a pipe is buffered in blocks, so without the flush a reading process would not see
  // the line until much later.
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(collector::CollectorOptions::Usage(), stdout);
      return 0;
    }
  }
  collector::CollectorOptions options;
  try {
    options = collector::CollectorOptions::Parse(args);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "fruitmerge-collector: %s\n%s", e.what(),
                 collector::CollectorOptions::Usage());
    return 2;
  }

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  collector::EventCollector collector(options, PrintLine);
  try {
    collector.Start();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fruitmerge-collector: %s\n", e.what());
    return 1;
  }
  const std::string& bound = options.bindAddress;
  PrintLine("listening on " + bound + ":" + std::to_string(collector.port()));
  // Every address: the dashboard is also on the loopback one.
  const std::string shown = bound == "0.0.0.0" || bound == "::" ? "127.0.0.1" : bound;
  PrintLine("dashboard on http://" + shown + ":" + std::to_string(collector.port()) + "/" +
            (options.ingest ? "" : " (looking back: " + options.dbPath + " is read-only)"));

  const auto started = std::chrono::steady_clock::now();
  const auto limit = std::chrono::duration<double>(options.maxSeconds);
  while (stopSignal == 0 &&
         (options.maxSeconds <= 0 || std::chrono::steady_clock::now() - started < limit)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  collector.Stop();
  PrintLine("stopped after " + std::to_string(collector.storedEventCount()) + " events in " +
            std::to_string(collector.requestCount()) + " requests");
  return 0;
}
