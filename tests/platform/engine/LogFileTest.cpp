/*
 * Logs through the global Log while a LogFile is open, then reads the files back from a temporary
 * folder. Each LogFile lives in an inner block because its destruction ends the copying to the
 * file, and the results are read only after that block. MessageOf strips the time from a line, so
 * expected texts need no clock.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/LogFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

using platform::Log;
using platform::LogFile;

std::vector<std::string> LinesOf(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The message of a file line, checked to carry its time and type.
std::string MessageOf(const std::string& line) {
  // Static, so the pattern is compiled once for the hundreds of lines checked.
  static const std::regex form(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d{4} (info|warning|error): (.*))");
  std::smatch m;
  // A line of the wrong form comes back as a marked text, so the caller's comparison fails and
  // shows the line.
  if (!std::regex_match(line, m, form)) return "<no time: " + line + ">";
  return m[1].str() + ": " + m[2].str();
}

class LogFileTest : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  testsupport::LogCapture quiet; // keeps the terminal copy out of the test output
  // Built from dir, so it must stay declared after it: members are initialised in declaration
  // order.
  std::filesystem::path path = dir.path() / "fruitmerge.log";
};

TEST_F(LogFileTest, EveryLineGoesToTheFileWithItsTimeAndTypeAndALaterRunAppends) {
  {
    LogFile file(path);
    Log::Info("first");
    Log::Warning("second");
  }
  // Must not turn up below: the expected list goes straight from "second" to "third".
  Log::Info("while no file is open");
  {
    LogFile file(path);
    Log::Error("third");
  }
  std::vector<std::string> messages;
  for (const auto& line : LinesOf(path)) messages.push_back(MessageOf(line));
  EXPECT_EQ(messages, (std::vector<std::string>{"info: first", "warning: second", "error: third"}));
}

TEST_F(LogFileTest, PastItsSizeTheFileBecomesTheOneOlderGenerationAndTheNewestLinesAreKept) {
  constexpr std::uintmax_t kMax = 2000;
  {
    LogFile file(path, kMax);
    // Each line takes about 45 bytes with its time, so 500 lines make some 22,000 bytes, far more
    // than two files of 2000 can hold.
    for (int i = 0; i < 500; ++i) Log::Info("line " + std::to_string(i));
  }
  const auto older = LogFile::OlderGeneration(path);
  EXPECT_EQ(older.filename(), "fruitmerge.log.1");
  EXPECT_LE(std::filesystem::file_size(path), kMax);
  EXPECT_LE(std::filesystem::file_size(older), kMax);
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".2"));
  // The two generations hold the last lines in order, with none missing between them.
  std::vector<std::string> kept;
  // The older file comes first, so the lines are collected in the order they were written.
  for (const auto& file : {older, path})
    for (const auto& line : LinesOf(file)) kept.push_back(MessageOf(line));
  ASSERT_GT(kept.size(), 20u);
  // The last line kept must be number 499. With 80 lines kept, for example, they must run from 420
  // to 499, and one missing line would shift the numbers.
  const int first = 500 - static_cast<int>(kept.size());
  for (size_t i = 0; i < kept.size(); ++i)
    ASSERT_EQ(kept[i], "info: line " + std::to_string(first + static_cast<int>(i)));
}

TEST_F(LogFileTest, AFileThatCannotBeOpenedIsReported) {
  EXPECT_THROW(LogFile(dir.path() / "no-such-folder" / "fruitmerge.log"), std::runtime_error);
}

TEST_F(LogFileTest, AFifoInTheFilesPlaceIsNeverWaitedFor) {
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // Nobody reads it: refused at once, where a plain open would wait for a reader for ever.
  try {
    LogFile log(path);
    ADD_FAILURE() << "a FIFO without a reader was opened";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot open the log file " + path.string() + ": a FIFO that nobody reads");
  }
  // Someone reads along: the lines arrive, and a reader that stops reading holds nothing up.
  const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    // The first line already takes 47 of these 64 bytes, so a regular file would soon be rotated.
    LogFile log(path, 64);
    Log::Info("first line");
    // Nothing is read during this loop, so a blocking write would hang here once the pipe is full.
    for (int i = 0; i < 20000; ++i)
      Log::Info("a line the pipe has no room for " + std::to_string(i));
  }
  std::string got(256, '\0');
  const ssize_t n = read(reader, got.data(), got.size());
  close(reader);
  // Checked before the resize, where a failed read's -1 would turn into a huge size.
  ASSERT_GT(n, 0);
  got.resize(static_cast<size_t>(n));
  EXPECT_EQ(MessageOf(got.substr(0, got.find('\n'))), "info: first line");
  EXPECT_TRUE(std::filesystem::is_fifo(path)) << "a pipe is not rotated away";
}

} // namespace
