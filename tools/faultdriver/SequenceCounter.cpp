/*
 * Reserves numbers a block at a time, so the file is written once for a block and not for each
 * number. The constructor starts with an empty reservation, so the first Next() always writes.
 */
#include "tools/faultdriver/SequenceCounter.h"

#include <charconv>
#include <stdexcept>

#include "platform/storage/AtomicFile.h"

namespace faultdriver {

SequenceCounter::SequenceCounter(std::string path, int64_t first, int64_t block)
    : path_(std::move(path)), block_(block), next_(first) {
  if (block_ < 1) throw std::invalid_argument("a block holds at least one number");
  if (platform::AtomicFile::Exists(path_)) {
    const std::string text = platform::AtomicFile::ReadText(path_);
    int64_t stored = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), stored);
    if (error != std::errc{} || end != text.data() + text.size())
      throw std::runtime_error("the counter file " + path_ + " does not hold a number");
    next_ = stored;
  }
  reservedUntil_ = next_;
}

int64_t SequenceCounter::Next() {
  if (next_ == reservedUntil_) {
    // With first 1 and block 64, the first call writes 65 and returns 1, and the 65th writes 129.
    // If the write throws, nothing has moved and no number is handed out.
    platform::AtomicFile::Write(path_, std::to_string(next_ + block_));
    reservedUntil_ = next_ + block_;
  }
  return next_++;
}

} // namespace faultdriver
