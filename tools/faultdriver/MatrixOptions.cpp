/*
 * Turns the command line of the fault matrix into a checked MatrixOptions and holds its help text.
 * Parse walks the arguments once from left to right, over the defaults set in the header, and
 * checks ranges only when all of them are read, so the order of the options does not matter to the
 * checks. Bad input leaves as std::invalid_argument with the option named in the message, which
 * the matrix's main prints together with Usage().
 */
#include "tools/faultdriver/MatrixOptions.h"

#include <stdexcept>

#include "tools/faultdriver/ParseNumber.h"

namespace faultdriver {

MatrixOptions MatrixOptions::Parse(const std::vector<std::string>& args) {
  MatrixOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    // Moves the loop's own index, so a value is not read again as an option: for "--count 50
    // --keep", i goes from 0 to 1 here and the loop goes on at 2. The value is taken as it stands,
    // even when it begins with dashes.
    auto next = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(option + " needs a value");
      return args[++i];
    };
    if (option == "--driver") {
      o.driver = next();
    } else if (option == "--collector") {
      o.collector = next();
    } else if (option == "--work-dir") {
      o.workDir = next();
    } else if (option == "--keep") {
      o.keep = true;
    } else if (option == "--count") {
      o.count = ParseNumber<int64_t>(option, next());
    } else if (option == "--kills") {
      o.kills = ParseNumber<int>(option, next());
    } else if (option == "--seed") {
      o.seed = ParseNumber<unsigned>(option, next());
    } else if (option == "--fail-share") {
      o.failShare = ParseNumber<double>(option, next());
    } else if (option == "--fail-mode") {
      o.failMode = next();
    } else if (option == "--slow-ms") {
      o.slowMs = ParseNumber<int>(option, next());
    } else if (option == "--timeout-seconds") {
      o.timeoutSeconds = ParseNumber<double>(option, next());
    } else if (option == "--burst") {
      o.burst = ParseNumber<int>(option, next());
    } else if (option == "--kill-jitter") {
      o.killJitter = ParseNumber<double>(option, next());
    } else if (option == "--max-seconds") {
      o.maxSeconds = ParseNumber<double>(option, next());
    } else if (option == "--max-duplicate-share") {
      o.maxDuplicateShare = ParseNumber<double>(option, next());
    } else if (option == "--driver-arg") {
      // Adds to the list, while for the other options with a value the last one given wins. An
      // option of the driver that has a value takes two rounds: --driver-arg --burst --driver-arg
      // 10.
      o.driverArgs.push_back(next());
    } else {
      throw std::invalid_argument("unknown option " + option);
    }
  }
  if (o.driver.empty()) throw std::invalid_argument("--driver is required");
  if (o.collector.empty()) throw std::invalid_argument("--collector is required");
  if (o.count < 1) throw std::invalid_argument("--count must be at least 1");
  if (o.kills < 0) throw std::invalid_argument("--kills must not be negative");
  // The range is negated as a whole so that NaN, which std::from_chars accepts as "nan", is
  // refused too: its comparisons are all false. The checks of the other fractional options below
  // are written the same way.
  if (!(o.failShare >= 0 && o.failShare <= 1))
    throw std::invalid_argument("--fail-share must be between 0 and 1");
  if (o.slowMs < 0) throw std::invalid_argument("--slow-ms must not be negative");
  if (!(o.timeoutSeconds > 0)) throw std::invalid_argument("--timeout-seconds must be positive");
  // The default of 20 kills is refused for a --count of 20 or less, so a small run has to lower
  // --kills as well.
  if (o.kills >= o.count) throw std::invalid_argument("--kills must be below --count");
  if (!(o.killJitter >= 0)) throw std::invalid_argument("--kill-jitter must not be negative");
  if (o.burst < 1) throw std::invalid_argument("--burst must be at least 1");
  if (!(o.maxSeconds > 0)) throw std::invalid_argument("--max-seconds must be positive");
  return o;
}

// The defaults in this text are written by hand and must be changed together with the initialisers
// in the header.
const char* MatrixOptions::Usage() {
  return "usage: fruitmerge-faultmatrix --driver PATH --collector PATH [--work-dir DIR] [--keep]\n"
         "         [--count N] [--kills K] [--seed S] [--fail-share P] [--fail-mode MODE]\n"
         "         [--slow-ms MS] [--timeout-seconds S] [--kill-jitter S] [--burst B]\n"
         "         [--max-seconds S] [--max-duplicate-share X] [--driver-arg ARG]...\n"
         "Starts the collector on 127.0.0.1 failing a share P (default 0.3) of the posts (MODE:\n"
         "status, reset, slow or mixed, the default), runs the fault driver to send N (10000)\n"
         "numbered events to it, at most B (50) in a frame, kills the driver with SIGKILL K (20)\n"
         "times at random moments (seeded: once the journal has passed a count drawn from the\n"
         "first 95 % of N, then up to S seconds later) and restarts it on the same data\n"
         "folder, then compares the collector's store with the driver's journal. Slow answers\n"
         "take MS (1500) ms against a time-out of S (1) s.\n"
         "Fails when an accepted event was lost, when fewer than K kills happened, when a run\n"
         "failed, when temporary files of killed writes were left, or when the duplicates exceed\n"
         "the share X (if given). Stops by itself after --max-seconds (default 420).\n";
}

} // namespace faultdriver
