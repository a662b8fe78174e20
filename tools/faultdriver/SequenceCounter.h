#pragma once

#include <cstdint>
#include <string>

namespace faultdriver {

// Hands out numbers that stay unique across kills of the process: the file always holds a number
// above every one handed out so far, because a block of numbers is written to it (atomically)
// before the first of them is used. After a kill the rest of the last block is skipped.
class SequenceCounter {
public:
  // Starts at `first` when there is no file yet. Throws std::runtime_error on a file that does
  // not hold a number.
  SequenceCounter(std::string path, int64_t first, int64_t block = 64);

  int64_t Next();

private:
  std::string path_;
  int64_t block_;
  int64_t next_;
  int64_t reservedUntil_; // numbers below it are covered by the file
};

} // namespace faultdriver
