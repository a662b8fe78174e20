/*
 * Turns the command line into a CollectorOptions in one pass from left to right: each option name
 * is matched by a chain of string comparisons, and an option that takes a value pulls it from the
 * argument after it. A value is converted and checked in the branch that reads it, so the first
 * bad argument ends the pass with an exception and no half-filled options reach the caller.
 * Options not given keep the defaults of the struct; one given twice keeps its last value, except
 * the host names, which add up.
 */
#include "tools/collector/CollectorOptions.h"

#include <charconv>
#include <stdexcept>

namespace collector {

namespace {

// The whole text has to be the number: "80" gives 80, while "80x", " 80", "+80" and an empty text
// throw. std::from_chars does not depend on the locale, so a decimal point is a point everywhere.
template <class T> T Number(const std::string& option, const std::string& text) {
  T value{};
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: ec reports text that does not start with a number or does not fit T,
  // such as 99999999999 for a 32-bit int, and ptr shows whether characters are left over, as in
  // "80x".
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) {
    throw std::invalid_argument(option + " needs a number, not \"" + text + "\"");
  }
  return value;
}

} // namespace

CollectorOptions CollectorOptions::Parse(const std::vector<std::string>& args) {
  CollectorOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Bound before next() moves i, so the messages below name the option and not its value.
    const std::string& option = args[i];
    // Moves i onto the value, and the loop's own ++i then steps past it. The value is taken as it
    // stands even if it looks like an option: "--db --port" names a file "--port".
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
      // An empty argument, as from a quoted shell variable that is not set, counts as a value for
      // next(), so it has to be refused here.
      if (options.dbPath.empty()) {
        throw std::invalid_argument("--db needs a file name");
      }
    } else if (option == "--bind") {
      options.bindAddress = next();
      if (options.bindAddress.empty()) {
        throw std::invalid_argument("--bind needs an address");
      }
    } else if (option == "--host") {
      const std::string& name = next();
      if (name.empty() || name.find_first_of(" /\t\r\n") != std::string::npos) {
        throw std::invalid_argument("--host needs a host name, not \"" + name + "\"");
      }
      options.hostNames.push_back(name);
    } else if (option == "--db-connections") {
      options.dbConnections = Number<int>(option, next());
      if (options.dbConnections < 1 || options.dbConnections > 64) {
        throw std::invalid_argument("--db-connections must be between 1 and 64");
      }
    } else if (option == "--request-seconds") {
      options.requestSeconds = Number<double>(option, next());
      // Written as a negated range because from_chars also reads "nan": every comparison with NaN
      // is false, so the negation refuses it. "inf" fails the upper bound.
      if (!(options.requestSeconds > 0 && options.requestSeconds <= 3600)) {
        throw std::invalid_argument("--request-seconds must be above 0 and at most 3600");
      }
    } else if (option == "--client-connections") {
      options.clientConnections = Number<int>(option, next());
      if (options.clientConnections < 1) {
        throw std::invalid_argument("--client-connections must be at least 1");
      }
    } else if (option == "--threads") {
      options.threads = Number<int>(option, next());
      if (options.threads < 1 || options.threads > 1024) {
        throw std::invalid_argument("--threads must be between 1 and 1024");
      }
    } else if (option == "--key") {
      // Even an empty key sets the optional, which is not the same as leaving the option out.
      options.appKey = next();
    } else if (option == "--fail-share") {
      options.failShare = Number<double>(option, next());
      // Negated for NaN as with --request-seconds; both ends are valid shares.
      if (!(options.failShare >= 0 && options.failShare <= 1)) {
        throw std::invalid_argument("--fail-share must be between 0 and 1");
      }
    } else if (option == "--fail-every") {
      options.failEvery = Number<int>(option, next());
      // 0 passes and equals the default, which leaves the choice of failing requests to failShare.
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
      // Needs no range check: from_chars takes no minus sign for an unsigned type, so Number
      // already refuses "-1".
      options.seed = Number<unsigned>(option, next());
    } else if (option == "--max-seconds") {
      options.maxSeconds = Number<double>(option, next());
      // The negated form refuses NaN here too, while 0 passes and means no time limit.
      if (!(options.maxSeconds >= 0)) {
        throw std::invalid_argument("--max-seconds must not be negative");
      }
    } else if (option == "--no-ingest") {
      // A plain switch that does not call next(), so the argument after it is read as an option of
      // its own.
      options.ingest = false;
    } else if (option == "--chartjs") {
      options.chartJsPath = next();
      // In chartJsPath, empty means the search through Debian's places, so an empty name given on
      // purpose is refused instead of turning into that search.
      if (options.chartJsPath.empty()) {
        throw std::invalid_argument("--chartjs needs a file name");
      }
    } else {
      // Stray values end here as well: "--no-ingest yes" is refused with "unknown option yes".
      throw std::invalid_argument("unknown option " + option);
    }
  }
  // No check weighs one option against another: --fail-share and --fail-every given together are
  // both kept, and whoever reads the options ranks them.
  return options;
}

// The defaults in this text are typed by hand, not taken from the struct, so a changed default has
// to be changed here too.
const char* CollectorOptions::Usage() {
  return "usage: fruitmerge-collector [--port N] [--db FILE|URL] [--key K] [--max-seconds S]\n"
         "                            [--bind ADDR] [--host NAME]... [--db-connections N]\n"
         "                            [--request-seconds S] [--client-connections N]\n"
         "                            [--threads N]\n"
         "                            [--fail-share P | --fail-every K] [--fail-mode MODE]\n"
         "                            [--fail-status S] [--slow-ms MS] [--seed N]\n"
         "                            [--no-ingest] [--chartjs FILE]\n"
         "Receives the game's event batches on http://127.0.0.1:N/ev and stores each event\n"
         "as a row of the table \"events\" in the SQLite file FILE (default events.db), or in\n"
         "the PostgreSQL database of URL (postgresql://...), which several collectors share.\n"
         "The dashboard at http://127.0.0.1:N/ shows the stored events as they come.\n"
         "  --port N         port to listen on; 0 (default) picks a free one\n"
         "  --bind ADDR      address to listen on (default 127.0.0.1)\n"
         "  --host NAME      answer requests for this host name too (default: only\n"
         "                   127.0.0.1, localhost and [::1]); may be given more than once\n"
         "  --db-connections N  connections to PostgreSQL for storing (default 4)\n"
         "  --request-seconds S  time a request may take to arrive whole (default 20)\n"
         "  --client-connections N  open connections per client address (default 8;\n"
         "                   behind a load balancer, all clients share its address)\n"
         "  --threads N      connections served at once (default 64)\n"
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
