/*
 * Sends each message to the terminal and to the registered sinks. One mutex guards the shared sink
 * list and console settings, and the terminal copy is written under it.
 */
#include "platform/engine/Log.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace platform {
namespace {
struct LogState {
  std::mutex mutex;
  std::map<int, Log::Sink> sinks;
  int nextId = 1;
  bool echo = true;
  LogType consoleLevel = LogType::Info;
};
LogState& State() {
  // Built on first use, so code that logs during static initialisation finds it ready.
  static LogState state;
  return state;
}
} // namespace

void Log::Info(std::string_view m) { Write(LogType::Info, m); }
void Log::Warning(std::string_view m) { Write(LogType::Warning, m); }
void Log::Error(std::string_view m) { Write(LogType::Error, m); }

void Log::Write(LogType type, std::string_view message) {
  auto& s = State();
  std::map<int, Sink> sinks;
  {
    std::lock_guard lock(s.mutex);
    // The sinks run from a copy after the lock is released, so a sink can call AddSink or
    // RemoveSink without deadlocking on this mutex.
    sinks = s.sinks;
    if (s.echo && type >= s.consoleLevel) {
      const char* prefix = type == LogType::Error     ? "error: "
                           : type == LogType::Warning ? "warning: "
                                                      : "";
      // Each line of a message carries the type, as in the log file.
      size_t start = 0;
      // The test comes last so that an empty message still prints one line; "a\n" prints just "a",
      // as start then equals the size.
      do {
        size_t end = message.find('\n', start);
        if (end == std::string_view::npos) end = message.size();
        std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(end - start),
                     message.data() + start);
        start = end + 1;
      } while (start < message.size());
    }
  }
  std::string line(message);
  for (auto& [id, sink] : sinks) sink(type, line);
}

int Log::AddSink(Sink sink) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  // Ids are not reused, and the map's order makes sinks run in the order they were added.
  int id = s.nextId++;
  s.sinks[id] = std::move(sink);
  return id;
}

void Log::RemoveSink(int id) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.sinks.erase(id);
}

void Log::SetEchoToStderr(bool echo) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.echo = echo;
}

void Log::SetConsoleLevel(LogType least) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.consoleLevel = least;
}

} // namespace platform
