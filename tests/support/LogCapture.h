#pragma once

#include <string>
#include <vector>

#include "platform/engine/Log.h"

namespace testsupport {

// Records every log line while alive, and keeps the terminal quiet.
class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  struct Line {
    platform::LogType type;
    std::string text;
  };
  const std::vector<Line>& lines() const { return lines_; }
  std::vector<std::string> texts() const;
  bool Contains(const std::string& fragment) const;
  int Count(const std::string& exact) const;
  void Clear() { lines_.clear(); }

private:
  int sink_;
  std::vector<Line> lines_;
};

} // namespace testsupport
