#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class LogType { Info, Warning, Error };

// The developer log: every line goes to every registered sink (the app's log file is one); the
// terminal copy on standard error shows the lines at or above the console level.
class Log {
public:
  using Sink = std::function<void(LogType, const std::string&)>;

  static void Info(std::string_view message);
  static void Warning(std::string_view message);
  static void Error(std::string_view message);
  static void Write(LogType type, std::string_view message);

  static int AddSink(Sink sink);
  static void RemoveSink(int id);
  // Tests and tools silence the terminal copy; sinks still receive every line.
  static void SetEchoToStderr(bool echo);
  // The least severe type the terminal shows: Info (the default) shows everything; the app keeps
  // the terminal to warnings and errors unless asked to be verbose.
  static void SetConsoleLevel(LogType least);
};

} // namespace platform
