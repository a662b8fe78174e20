#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

enum class LogType { Info, Warning, Error };

// The developer log: one line per message on standard error, and to every registered sink.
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
};

} // namespace platform
