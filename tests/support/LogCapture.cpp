/*
 * Collects log lines in memory through a sink registered for the object's lifetime, and answers
 * searches over them.
 */
#include "support/LogCapture.h"

namespace testsupport {

LogCapture::LogCapture() {
  platform::Log::SetEchoToStderr(false);
  // The sink captures this, so it must be removed before the object dies and the object must not
  // be copied.
  sink_ = platform::Log::AddSink([this](platform::LogType type, const std::string& text) {
    lines_.push_back({type, text});
  });
}

LogCapture::~LogCapture() {
  platform::Log::RemoveSink(sink_);
  platform::Log::SetEchoToStderr(true);
}

std::vector<std::string> LogCapture::texts() const {
  std::vector<std::string> out;
  for (auto& l : lines_) out.push_back(l.text);
  return out;
}

bool LogCapture::Contains(const std::string& fragment) const {
  for (auto& l : lines_)
    if (l.text.find(fragment) != std::string::npos) return true;
  return false;
}

// Counts lines equal to the whole text, whereas Contains accepts a fragment.
int LogCapture::Count(const std::string& exact) const {
  int n = 0;
  for (auto& l : lines_) n += l.text == exact;
  return n;
}

} // namespace testsupport
