/*
 * Checks how the command line becomes a CollectorOptions value: each flag with a good value, the
 * defaults of an empty command line, and the values that must be refused. The tests call Parse
 * directly, so no server or store is involved.
 */
#include "tools/collector/CollectorOptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace collector {
namespace {

// Where the next test checks a default, the value given here differs from it, such as status 503
// against 500, so a flag that is read but dropped would show.
TEST(CollectorOptionsTest, ReadsEveryOption) {
  const auto options = CollectorOptions::Parse({"--port",       "8123",  "--db",          "a.db",
                                                "--key",        "k",     "--fail-share",  "0.25",
                                                "--fail-every", "3",     "--fail-status", "503",
                                                "--fail-mode",  "reset", "--slow-ms",     "40",
                                                "--seed",       "9",     "--max-seconds", "1.5"});
  EXPECT_EQ(options.port, 8123);
  EXPECT_EQ(options.dbPath, "a.db");
  EXPECT_EQ(options.appKey, "k");
  EXPECT_DOUBLE_EQ(options.failShare, 0.25);
  EXPECT_EQ(options.failEvery, 3);
  EXPECT_EQ(options.failStatus, 503);
  EXPECT_EQ(options.failMode, FailMode::Reset);
  EXPECT_EQ(options.slowMs, 40);
  EXPECT_EQ(options.seed, 9u);
  EXPECT_DOUBLE_EQ(options.maxSeconds, 1.5);
  // One command line gives one failure mode, so mixed needs a parse of its own.
  EXPECT_EQ(CollectorOptions::Parse({"--fail-mode", "mixed"}).failMode, FailMode::Mixed);
  const auto lookBack = CollectorOptions::Parse({"--no-ingest", "--chartjs", "/opt/chart.js"});
  EXPECT_FALSE(lookBack.ingest);
  EXPECT_EQ(lookBack.chartJsPath, "/opt/chart.js");
}

TEST(CollectorOptionsTest, DefaultsToAFreePortAndNoFailures) {
  const auto options = CollectorOptions::Parse({});
  EXPECT_EQ(options.port, 0);
  EXPECT_EQ(options.dbPath, "events.db");
  // Without --key the option holds no value at all, which is not the same as an empty key.
  EXPECT_FALSE(options.appKey);
  EXPECT_EQ(options.failShare, 0);
  EXPECT_EQ(options.failEvery, 0);
  EXPECT_EQ(options.failStatus, 500);
  EXPECT_EQ(options.maxSeconds, 0);
  EXPECT_TRUE(options.ingest);
  EXPECT_EQ(options.chartJsPath, "");
}

// Covers numbers out of range (70000, 1.5, 42), trailing letters (12ab), negative values, an
// unknown mode and an unknown flag. For --db and --chartjs, an empty value and a missing one are
// separate cases.
TEST(CollectorOptionsTest, RefusesBadValues) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--port", "70000"},
                                             {"--port", "12ab"},
                                             {"--fail-share", "1.5"},
                                             {"--fail-share", "-0.1"},
                                             {"--fail-status", "42"},
                                             {"--fail-every", "-1"},
                                             {"--fail-mode", "sometimes"},
                                             {"--slow-ms", "-5"},
                                             {"--max-seconds", "-1"},
                                             {"--db", ""},
                                             {"--db"},
                                             {"--chartjs", ""},
                                             {"--chartjs"},
                                             {"--verbose"}}) {
    EXPECT_THROW(CollectorOptions::Parse(args), std::invalid_argument) << args[0];
  }
}

} // namespace
} // namespace collector
