/*
 * Turns the command line into a DriverOptions, starting from the defaults in the struct. Parse
 * walks the arguments once, taking a value after each option, and checks numeric limits as it
 * goes; the two required folders are checked at the end, so options may come in any order. Each
 * problem ends the parse with an exception, so a caller never gets a half-filled result. When an
 * option is repeated, the last value wins.
 */
#include "tools/faultdriver/DriverOptions.h"

#include <stdexcept>

#include "tools/faultdriver/ParseNumber.h"

namespace faultdriver {
namespace {

template <class T> void AtLeast(const std::string& option, T value, T least) {
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // too.
  if (!(value >= least))
    throw std::invalid_argument(option + " must be at least " + std::to_string(least));
}

} // namespace

DriverOptions DriverOptions::Parse(const std::vector<std::string>& args) {
  DriverOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    // Moves i on to the value, so the loop's own step then lands on the next option: with "--count
    // 50" at 0 and 1, i goes to 1 here and to 2 in the loop. The value is taken as it is, even
    // when it starts with dashes.
    auto next = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(option + " needs a value");
      return args[++i];
    };
    if (option == "--data-dir") {
      o.dataDir = next();
    } else if (option == "--assets") {
      o.assetsDir = next();
    } else if (option == "--count") {
      // The type is spelled out because the literal 0 is an int and deduction would find two
      // different types. A count of 0 is allowed and leaves the driver nothing to send.
      AtLeast<int64_t>(option, o.count = ParseNumber<int64_t>(option, next()), 0);
    } else if (option == "--start") {
      o.start = ParseNumber<int64_t>(option, next());
    } else if (option == "--seed") {
      o.seed = ParseNumber<unsigned>(option, next());
    } else if (option == "--rate") {
      // The smallest rate still allows one event in 1000 real seconds; a rate of zero would never
      // allow any.
      AtLeast(option, o.rate = ParseNumber<double>(option, next()), 0.001);
    } else if (option == "--burst") {
      // The driver sends the minimum of burst, rate allowance and remaining count, so a burst of 0
      // would keep it from ever finishing.
      AtLeast(option, o.burst = ParseNumber<int>(option, next()), 1);
    } else if (option == "--burst-gap") {
      // With a gap of 0 the driver may send in each frame, and it then also reads the event file
      // in each frame.
      AtLeast(option, o.burstGap = ParseNumber<double>(option, next()), 0.0);
    } else if (option == "--backlog-limit") {
      // The driver holds back once the backlog is at or above the limit, so a limit of 0 would
      // block it even with an empty file.
      AtLeast(option, o.backlogLimit = ParseNumber<int>(option, next()), 1);
    } else if (option == "--online-seconds") {
      AtLeast(option, o.onlineMean = ParseNumber<double>(option, next()), 0.01);
    } else if (option == "--offline-seconds") {
      // Zero is a valid choice here: it keeps the network online throughout.
      AtLeast(option, o.offlineMean = ParseNumber<double>(option, next()), 0.0);
    } else if (option == "--drain-ping") {
      AtLeast(option, o.drainPing = ParseNumber<double>(option, next()), 0.01);
    } else if (option == "--frame-sleep-ms") {
      // Zero skips the pause between frames altogether.
      AtLeast(option, o.frameSleepMs = ParseNumber<double>(option, next()), 0.0);
    } else if (option == "--max-seconds") {
      AtLeast(option, o.maxSeconds = ParseNumber<double>(option, next()), 0.01);
    } else {
      throw std::invalid_argument("unknown option " + option);
    }
  }
  // This also catches an option that was given with an empty value.
  if (o.dataDir.empty()) throw std::invalid_argument("--data-dir is required");
  if (o.assetsDir.empty()) throw std::invalid_argument("--assets is required");
  return o;
}

// The defaults in this text are typed by hand and repeat the initialisers in the struct, so a
// change to one needs the same change in the other.
const char* DriverOptions::Usage() {
  return "usage: fruitmerge-faultdriver --data-dir DIR --assets DIR [--count N] [--start K]\n"
         "         [--seed N] [--rate R] [--burst B] [--burst-gap S] [--backlog-limit L]\n"
         "         [--online-seconds S] [--offline-seconds S] [--drain-ping S]\n"
         "         [--frame-sleep-ms MS] [--max-seconds S]\n"
         "Runs the event kit headless on DIR and sends N events (over all runs on DIR), each\n"
         "with a unique \"seq\" number from K on, to the endpoint of the settings in the assets.\n"
         "A restart on the same DIR goes on where the last run stopped, also after a SIGKILL.\n"
         "Sent numbers are appended to DIR/faultdriver-sent.log once the kit has accepted them.\n"
         "  --rate R            at most R events per real second (default 250)\n"
         "  --burst B           at most B events in one frame (default 50)\n"
         "  --burst-gap S       game seconds between bursts (default 1.75, above the debounce)\n"
         "  --backlog-limit L   send nothing while the event file holds L events (default 400)\n"
         "  --online-seconds S  mean real seconds online between offline spells (default 4)\n"
         "  --offline-seconds S mean real seconds of an offline spell (default 1; 0: never)\n"
         "  --drain-ping S      while it holds back (backlog limit, or all sent) and events\n"
         "                      wait, an unnumbered event every S real seconds: only a new\n"
         "                      event starts a send (default 2)\n"
         "  --max-seconds S     give up after S real seconds with exit code 3 (default 600)\n"
         "Exit code 0 once every event is sent and the event file is empty.\n";
}

} // namespace faultdriver
