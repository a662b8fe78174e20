/*
 * Turns the command line into a CollectorOptions and supplies the help text. Parse starts from the
 * struct's defaults and walks the arguments once, left to right, each value being consumed by the
 * option before it; a repeated option overwrites its earlier value. Numbers go through one strict
 * reader, then a range check beside the option where one applies. The first bad argument ends the
 * walk with std::invalid_argument, so a caller gets the whole result or none.
 */
#include "tools/collector/CollectorOptions.h"

#include <charconv>
#include <stdexcept>

namespace collector {

namespace {

// The whole text has to be the number: for "80x" from_chars stops at the x, so result.ptr is not
// the end and the value is refused. Empty text, a leading space or plus sign and a number too
// large for T are refused through result.ec. For a double, "nan" and "inf" do parse, which the
// range checks in Parse have to allow for.
template <class T> T Number(const std::string& option, const std::string& text) {
  T value{};
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) {
    throw std::invalid_argument(option + " needs a number, not \"" + text + "\"");
  }
  return value;
}

} // namespace

CollectorOptions CollectorOptions::Parse(const std::vector<std::string>& args) {
  CollectorOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    // Steps the loop's own i, so the value is not read again as an option. The name option was
    // bound before the step and still gives the option in messages. Whatever follows is taken as
    // the value, even text that starts with two dashes.
    auto next = [&]() -> const std::string& {
      if (i + 1 >= args.size()) {
        throw std::invalid_argument(option + " needs a value");
      }
      return args[++i];
    };
    if (option == "--port") {
      options.port = Number<int>(option, next());
      if (options.port < 0 || options.port > 65535) {
        throw std::invalid_argument("--port must be between 0 and 65535");
      }
    } else if (option == "--db") {
      options.dbPath = next();
      if (options.dbPath.empty()) {
        throw std::invalid_argument("--db needs a file name");
      }
    } else if (option == "--key") {
      // Sets the optional, which is what tells a given key from none.
      options.appKey = next();
    } else if (option == "--fail-share") {
      options.failShare = Number<double>(option, next());
      // Written as a negated test because NaN compares false with everything: failShare < 0 ||
      // failShare > 1 would let it through.
      if (!(options.failShare >= 0 && options.failShare <= 1)) {
        throw std::invalid_argument("--fail-share must be between 0 and 1");
      }
    } else if (option == "--fail-every") {
      options.failEvery = Number<int>(option, next());
      if (options.failEvery < 0) {
        throw std::invalid_argument("--fail-every must not be negative");
      }
    } else if (option == "--fail-status") {
      options.failStatus = Number<int>(option, next());
      if (options.failStatus < 100 || options.failStatus > 599) {
        throw std::invalid_argument("--fail-status must be an HTTP status (100 to 599)");
      }
    } else if (option == "--fail-mode") {
      const std::string& mode = next();
      if (mode == "status") {
        options.failMode = FailMode::Status;
      } else if (mode == "reset") {
        options.failMode = FailMode::Reset;
      } else if (mode == "slow") {
        options.failMode = FailMode::Slow;
      } else if (mode == "mixed") {
        options.failMode = FailMode::Mixed;
      } else {
        throw std::invalid_argument("--fail-mode is status, reset, slow or mixed, not \"" + mode +
                                    "\"");
      }
    } else if (option == "--slow-ms") {
      options.slowMs = Number<int>(option, next());
      if (options.slowMs < 0) {
        throw std::invalid_argument("--slow-ms must not be negative");
      }
    } else if (option == "--seed") {
      // Read as unsigned, so from_chars refuses a minus sign and no negative seed can wrap round.
      options.seed = Number<unsigned>(option, next());
    } else if (option == "--max-seconds") {
      options.maxSeconds = Number<double>(option, next());
      // NaN fails here as for --fail-share, while "inf" passes.
      if (!(options.maxSeconds >= 0)) {
        throw std::invalid_argument("--max-seconds must not be negative");
      }
    } else if (option == "--no-ingest") {
      options.ingest = false;
    } else if (option == "--chartjs") {
      options.chartJsPath = next();
      if (options.chartJsPath.empty()) {
        throw std::invalid_argument("--chartjs needs a file name");
      }
    } else {
      // A stray word without an option before it ends here as well.
      throw std::invalid_argument("unknown option " + option);
    }
  }
  return options;
}

// The defaults named in this text are typed by hand; they have to change together with the
// initialisers in the struct.
const char* CollectorOptions::Usage() {
  return "usage: fruitmerge-collector [--port N] [--db FILE] [--key K] [--max-seconds S]\n"
         "                            [--fail-share P | --fail-every K] [--fail-mode MODE]\n"
         "                            [--fail-status S] [--slow-ms MS] [--seed N]\n"
         "                            [--no-ingest] [--chartjs FILE]\n"
         "Receives the game's event batches on http://127.0.0.1:N/ev and stores each event\n"
         "as a row of the table \"events\" in the SQLite file FILE (default events.db).\n"
         "The dashboard at http://127.0.0.1:N/ shows the stored events as they come.\n"
         "  --port N         port to listen on; 0 (default) picks a free one\n"
         "  --no-ingest      open FILE read-only to look back at it; POST /ev stores nothing\n"
         "  --chartjs FILE   Chart.js for the dashboard (default: Debian's libjs-chart.js)\n"
         "  --key K          refuse requests whose X-App-Key is not K\n"
         "  --max-seconds S  stop by itself after S seconds (0: run until SIGINT/SIGTERM)\n"
         "  --fail-share P   fail this share (0..1) of the requests, chosen at random\n"
         "  --fail-every K   fail every K-th request instead (K, 2K, ...)\n"
         "  --fail-mode MODE how a chosen request fails:\n"
         "                     status  answer --fail-status (default 500), store nothing\n"
         "                     reset   reset the connection, answer nothing, store nothing\n"
         "                     slow    wait --slow-ms (default 2000) first, then store and\n"
         "                             answer as usual\n"
         "                     mixed   one of the three above, chosen at random (by --seed)\n"
         "                             for each failing request\n"
         "  --seed N         seed of the random choice of --fail-share (default 1)\n";
}

} // namespace collector
