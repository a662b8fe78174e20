/*
 * Keeps a text file of numbers that outlives the process writing it. The constructor opens one
 * descriptor, Append hands each line straight to the kernel through it, with no buffer in the
 * process that a kill could lose, and the destructor closes it. Read goes by the path alone, so it
 * needs no journal object.
 */
#include "tools/faultdriver/SentJournal.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include "platform/storage/AtomicFile.h"

namespace faultdriver {

SentJournal::SentJournal(std::string path) : path_(std::move(path)) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0)
    throw std::runtime_error("cannot open the journal " + path_ + ": " + std::strerror(errno));
}

SentJournal::~SentJournal() { ::close(fd_); }

void SentJournal::Append(int64_t number) {
  const std::string line = std::to_string(number) + "\n";
  for (;;) {
    const ssize_t n = ::write(fd_, line.data(), line.size());
    if (n == static_cast<ssize_t>(line.size())) return;
    // Only a call interrupted before it wrote anything is tried again. After a short write,
    // another try would put a whole line behind a piece of one.
    if (n < 0 && errno == EINTR) continue;
    throw std::runtime_error("cannot append to the journal " + path_ + ": " +
                             (n < 0 ? std::strerror(errno) : "short write"));
  }
}

std::vector<int64_t> SentJournal::Read(const std::string& path) {
  std::vector<int64_t> numbers;
  if (!platform::AtomicFile::Exists(path)) return numbers;
  const std::string text = platform::AtomicFile::ReadText(path);
  size_t start = 0;
  // Only text closed by a newline is parsed: "7\n8\n9" gives 7 and 8.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    int64_t number = 0;
    auto [stop, error] = std::from_chars(text.data() + start, text.data() + end, number);
    if (error != std::errc{} || stop != text.data() + end)
      throw std::runtime_error("the journal " + path + " has a line that is not a number: \"" +
                               text.substr(start, end - start) + "\"");
    numbers.push_back(number);
  }
  return numbers;
}

} // namespace faultdriver
