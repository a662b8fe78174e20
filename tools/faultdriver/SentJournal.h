#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace faultdriver {

// The numbers whose events the kit has accepted, one decimal line each, appended in order. Each
// line is one write() on a descriptor opened for appending, so a kill leaves whole lines (a line
// cut by a power loss is ignored when read).
class SentJournal {
public:
  // Opens or creates the file for appending. Throws std::runtime_error when it cannot.
  explicit SentJournal(std::string path);
  ~SentJournal();
  SentJournal(const SentJournal&) = delete;
  SentJournal& operator=(const SentJournal&) = delete;

  void Append(int64_t number);

  // The numbers of the file, in order; none when there is no file. Throws std::runtime_error on
  // a whole line that is not a number.
  static std::vector<int64_t> Read(const std::string& path);

private:
  std::string path_;
  int fd_ = -1;
};

} // namespace faultdriver
