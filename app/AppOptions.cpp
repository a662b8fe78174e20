#include "app/AppOptions.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace fruitmerge {

const char* AppOptions::Usage() {
  return "usage: fruitmerge [--headless] [--data-dir DIR] [--assets DIR] [--scene PATH]\n"
         "                  [--seed N] [--autoplay] [--rounds N] [--seconds S] [--offline]\n"
         "                  [--screen WxH] [--screenshot FILE] [--frames N] [--fixed-step]\n"
         "                  [--report-startup] [--report-memory] [--verbose] [--version]\n"
         "                  [--online] [--trace FILE] [--trace-every N] [--autoplay-wait-every N]\n"
         "                  [--set NAME=VALUE]... [--record FILE] [--replay FILE [--force]]\n"
         "                  [--figures FILE]\n"
         "  --frames N        stop after N frames (0, the default: no limit)\n"
         "  --fixed-step      in a window too, advance the clock 1/60 s per frame and draw the\n"
         "                    next frame at once, as headless runs do\n"
         "  --report-startup  after the first frame, print how long the process took to get there\n"
         "  --report-memory   at exit, print the peak resident memory of the process\n"
         "  --verbose         show the whole log on the terminal (it always goes to "
         "fruitmerge.log\n"
         "                    in the data folder); without it the terminal shows warnings and "
         "errors\n"
         "  --version         print the version and exit\n"
         "  --online          take the network as reachable, whatever the interfaces say\n"
         "  --trace FILE      write the game's state after every physics step as JSON lines\n"
         "  --trace-every N   with --trace, only every Nth step\n"
         "  --figures FILE    at the end, write the round's figures (those the trace report gives\n"
         "                    for its trace) as one JSON object, without writing the trace\n"
         "  --autoplay-wait-every N  the bot waits for the pile to rest after every Nth drop\n"
         "  --set NAME=VALUE  change a game value of scenes/GameSceneValues.h for this run, by "
         "the\n"
         "                    constant's name without its k (--set maxDuration=2)\n"
         "  --record FILE     write what makes the run (version, seed, screen, values, every "
         "input\n"
         "                    and window event by frame) so that --replay plays it again\n"
         "  --replay FILE     play a recorded run again, frame by frame: headless as fast as it\n"
         "                    goes, in a window at the recorded pace; the player's data is "
         "untouched\n"
         "  --force           with --replay, play a recording made by another version\n"
         "With no display and no --headless, the bot plays one round headless and the game "
         "exits.\n";
}

namespace {
template <class T> T Number(const std::string& option, const std::string& text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size())
    throw std::invalid_argument(option + " expects a number, not '" + text + "'");
  if constexpr (std::is_floating_point_v<T>)
    if (!std::isfinite(value)) throw std::invalid_argument(option + " expects a finite number");
  return value;
}
// An empty name would quietly stand for the default folder.
std::string FolderName(const std::string& option, std::string text) {
  if (text.empty()) throw std::invalid_argument(option + " needs a folder name");
  return text;
}
} // namespace

AppOptions AppOptions::Parse(int argc, char** argv) {
  AppOptions o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--headless")
      o.headless = true;
    else if (arg == "--data-dir")
      o.dataDir = FolderName(arg, value());
    else if (arg == "--assets")
      o.assetsDir = value();
    else if (arg == "--scene")
      o.scene = value();
    else if (arg == "--seed")
      o.seed = Number<unsigned long long>(arg, value());
    else if (arg == "--autoplay")
      o.autoplay = true;
    else if (arg == "--rounds")
      o.rounds = Number<int>(arg, value());
    else if (arg == "--seconds")
      o.seconds = Number<double>(arg, value());
    else if (arg == "--offline")
      o.offline = true;
    else if (arg == "--online")
      o.online = true;
    else if (arg == "--screenshot")
      o.screenshot = value();
    else if (arg == "--frames")
      o.frames = Number<int>(arg, value());
    else if (arg == "--fixed-step")
      o.fixedStep = true;
    else if (arg == "--report-startup")
      o.reportStartup = true;
    else if (arg == "--report-memory")
      o.reportMemory = true;
    else if (arg == "--trace")
      o.trace = value();
    else if (arg == "--figures")
      o.figures = value();
    else if (arg == "--trace-every")
      o.traceEvery = Number<int>(arg, value());
    else if (arg == "--autoplay-wait-every")
      o.autoplayWaitEvery = Number<int>(arg, value());
    else if (arg == "--set")
      scenes::SetGameValue(o.values, value());
    else if (arg == "--record")
      o.record = value();
    else if (arg == "--replay")
      o.replay = value();
    else if (arg == "--force")
      o.force = true;
    else if (arg == "--screen") {
      std::string v = value();
      auto x = v.find('x');
      if (x == std::string::npos)
        throw std::invalid_argument("--screen expects WxH, not '" + v + "'");
      o.screenWidth = Number<int>(arg, v.substr(0, x));
      o.screenHeight = Number<int>(arg, v.substr(x + 1));
      if (o.screenWidth <= 0 || o.screenHeight <= 0)
        throw std::invalid_argument("--screen needs a positive size");
      o.screenGiven = true;
    } else if (arg == "--help" || arg == "-h")
      o.help = true;
    else if (arg == "--version")
      o.version = true;
    else if (arg == "--verbose")
      o.verbose = true;
    else
      throw std::invalid_argument("unknown option " + arg);
  }
  if (o.rounds < 0) throw std::invalid_argument("--rounds must be 0 or more");
  if (o.seconds < 0) throw std::invalid_argument("--seconds must be 0 or more");
  if (o.frames < 0) throw std::invalid_argument("--frames must be 0 or more");
  if (o.traceEvery < 1) throw std::invalid_argument("--trace-every must be 1 or more");
  if (o.autoplayWaitEvery < 0)
    throw std::invalid_argument("--autoplay-wait-every must be 0 or more");
  scenes::CheckGameValues(o.values);
  if (!o.replay.empty() && !o.record.empty())
    throw std::invalid_argument("--replay and --record do not go together");
  if (!o.replay.empty() && !(o.values == scenes::GameValues::Defaults()))
    throw std::invalid_argument("--set does not go with --replay: a recording keeps its values");
  if (o.force && o.replay.empty()) throw std::invalid_argument("--force goes with --replay");
  return o;
}

} // namespace fruitmerge
