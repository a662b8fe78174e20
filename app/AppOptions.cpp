/*
 * Turns the command line into an AppOptions and prints the help, both from one table of options.
 * Parse looks each word of argv up with Find and hands the word after it, when the entry takes a
 * value, to that entry's apply function, which converts it and stores it. Checks that involve
 * several options wait until the whole line has been read, so they do not depend on the order the
 * user typed. Bad input found here leaves as std::invalid_argument with a text for the user, which
 * RunApp prints before returning 2.
 */
#include "app/AppOptions.h"

#include <array>
#include <charconv>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <type_traits>

namespace fruitmerge {

namespace {

// Converts the whole of `text` or throws. std::from_chars skips no leading blanks and takes no
// plus sign, and for an unsigned T it takes no minus either, so "--seed -1" is refused rather than
// wrapped to a huge number.
template <class T> T Number(const std::string& option, const std::string& text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Two ways to fail: `ec` is set for empty text, for no digits and for a value outside T's range;
  // the end check catches leftovers, as in "12x", where parsing succeeds with 12 but stops at the
  // x.
  if (ec != std::errc() || end != text.data() + text.size())
    throw std::invalid_argument(option + " expects a number, not '" + text + "'");
  // from_chars accepts "inf" and "nan" for floating types. A NaN would also slip through a later
  // `< 0` test, since comparisons with it are false.
  if constexpr (std::is_floating_point_v<T>)
    if (!std::isfinite(value)) throw std::invalid_argument(option + " expects a finite number");
  return value;
}

// An empty name would quietly stand for the default folder.
std::string FolderName(const std::string& option, std::string text) {
  if (text.empty()) throw std::invalid_argument(option + " needs a folder name");
  return text;
}

// Splits at the first x: "540x960" gives 540 and 960. In "540x960x2" the second part is "960x2",
// which Number refuses, and "x960" fails on its empty first part.
void Screen(AppOptions& o, const std::string& v) {
  auto x = v.find('x');
  if (x == std::string::npos) throw std::invalid_argument("--screen expects WxH, not '" + v + "'");
  o.screenWidth = Number<int>("--screen", v.substr(0, x));
  o.screenHeight = Number<int>("--screen", v.substr(x + 1));
  if (o.screenWidth <= 0 || o.screenHeight <= 0)
    throw std::invalid_argument("--screen needs a positive size");
  // Run gives a headless run 1080x1920 unless this is set, so a size the user typed survives even
  // if it equals the default.
  o.screenGiven = true;
}

using V = const std::string&;

// The order here is the order of the help. A non-null third field makes Parse consume the next
// word, so it must agree with whether the function uses its argument. The lambdas capture nothing,
// which is what lets them convert to the plain function pointer in AppOption.
const std::array kTable{
    AppOption{"--headless", nullptr, nullptr,
              "run without a window, drawing nothing and with a silent sound device; each frame "
              "advances the clock 1/60 s and frames follow each other as fast as they are made",
              [](AppOptions& o, V) { o.headless = true; }},
    AppOption{"--data-dir", nullptr, "DIR",
              "keep the player's files (best score, switches, events waiting to be sent, "
              "statistics, fruitmerge.log) in DIR instead of $XDG_DATA_HOME/fruitmerge",
              [](AppOptions& o, V v) { o.dataDir = FolderName("--data-dir", v); }},
    AppOption{"--assets", nullptr, "DIR",
              "read the pictures, sounds and settings assets from DIR instead of the installed "
              "ones",
              [](AppOptions& o, V v) { o.assetsDir = v; }},
    AppOption{"--scene", nullptr, "PATH",
              "start in the scene PATH instead of FruitMerge/GameScene (Demo/PhysicsPlayground, "
              "or one of the kit's demo scenes)",
              [](AppOptions& o, V v) { o.scene = v; }},
    AppOption{"--seed", nullptr, "N",
              "seed the game's random numbers with N, so that a headless run plays the same way "
              "every time (the identifiers still come from the system's random source)",
              [](AppOptions& o, V v) { o.seed = Number<unsigned long long>("--seed", v); }},
    AppOption{"--autoplay", nullptr, nullptr, "let the bot play: it aims and drops the fruits",
              [](AppOptions& o, V) { o.autoplay = true; }},
    AppOption{"--rounds", nullptr, "N", "with --autoplay, stop after N rounds (0: no limit)",
              [](AppOptions& o, V v) {
                // Stored before it is checked; that is harmless because the exception discards
                // Parse's local AppOptions.
                o.rounds = Number<int>("--rounds", v);
                if (o.rounds < 0) throw std::invalid_argument("--rounds must be 0 or more");
              }},
    AppOption{"--seconds", nullptr, "S",
              "stop after S seconds of game time (0: no limit); headless, that is simulated time",
              [](AppOptions& o, V v) {
                o.seconds = Number<double>("--seconds", v);
                // Run applies the limit only when it is above 0, so a negative number would
                // silently mean no limit.
                if (o.seconds < 0) throw std::invalid_argument("--seconds must be 0 or more");
              }},
    AppOption{"--offline", nullptr, nullptr,
              "take the network as unreachable: events wait in their file, nothing is sent",
              [](AppOptions& o, V) { o.offline = true; }},
    AppOption{"--online", nullptr, nullptr,
              "take the network as reachable, whatever the interfaces say",
              [](AppOptions& o, V) { o.online = true; }},
    AppOption{"--screen", nullptr, "WxH",
              "the screen's size in pixels (540x960 in a window, 1080x1920 headless)", Screen},
    AppOption{"--screenshot", nullptr, "FILE",
              "when the game ends, write the last frame drawn in the window to FILE as PNG",
              [](AppOptions& o, V v) { o.screenshot = v; }},
    AppOption{"--frames", nullptr, "N", "stop after N frames (0: no limit)",
              [](AppOptions& o, V v) {
                o.frames = Number<int>("--frames", v);
                // As with --seconds, Run would take a negative count for no limit.
                if (o.frames < 0) throw std::invalid_argument("--frames must be 0 or more");
              }},
    AppOption{"--fixed-step", nullptr, nullptr,
              "in a window too, advance the clock 1/60 s per frame and draw the next frame at "
              "once, as headless runs do",
              [](AppOptions& o, V) { o.fixedStep = true; }},
    AppOption{"--report-startup", nullptr, nullptr,
              "after the first frame, print how long the process took to get there",
              [](AppOptions& o, V) { o.reportStartup = true; }},
    AppOption{"--report-memory", nullptr, nullptr,
              "at exit, print the peak resident memory of the process",
              [](AppOptions& o, V) { o.reportMemory = true; }},
    AppOption{"--solver-cost", nullptr, nullptr,
              "at exit, print what this run's solver and the plain Box2D one cost on the same "
              "states (steps copies of the world with each: a slower run)",
              [](AppOptions& o, V) { o.solverCost = true; }},
    AppOption{"--trace", nullptr, "FILE",
              "write the game's state after every physics step to FILE as JSON lines",
              [](AppOptions& o, V v) { o.trace = v; }},
    AppOption{"--trace-every", nullptr, "N", "with --trace, write only every Nth step",
              [](AppOptions& o, V v) {
                o.traceEvery = Number<int>("--trace-every", v);
                // Zero has no meaning here, unlike in the neighbouring counts: leaving out --trace
                // is how to get no trace.
                if (o.traceEvery < 1)
                  throw std::invalid_argument("--trace-every must be 1 or more");
              }},
    AppOption{"--figures", nullptr, "FILE",
              "at the end, write the round's figures (those the trace report gives for its "
              "trace) to FILE as one JSON object, without writing the trace",
              [](AppOptions& o, V v) { o.figures = v; }},
    AppOption{"--autoplay-wait-every", nullptr, "N",
              "with --autoplay, the bot waits for the pile to rest after every Nth drop (0: "
              "never)",
              [](AppOptions& o, V v) {
                o.autoplayWaitEvery = Number<int>("--autoplay-wait-every", v);
                if (o.autoplayWaitEvery < 0)
                  throw std::invalid_argument("--autoplay-wait-every must be 0 or more");
              }},
    AppOption{"--set", nullptr, "NAME=VALUE",
              "change a game value of scenes/GameSceneValues.h for this run, named by the "
              "constant's name without its k (--set maxDuration=2); may be given again",
              [](AppOptions& o, V v) { scenes::SetGameValue(o.values, v); }},
    AppOption{"--record", nullptr, "FILE",
              "write what makes the run (version, seed, screen, values, every input and window "
              "event by frame) to FILE, so that --replay plays it again",
              [](AppOptions& o, V v) { o.record = v; }},
    AppOption{"--replay", nullptr, "FILE",
              "play a recorded run again, frame by frame: headless as fast as it goes, in a "
              "window at the recorded pace; the player's data is untouched",
              [](AppOptions& o, V v) { o.replay = v; }},
    AppOption{"--force", nullptr, nullptr,
              "with --replay, play a recording made by another version",
              [](AppOptions& o, V) { o.force = true; }},
    AppOption{"--verbose", nullptr, nullptr,
              "show the whole log on the terminal (it always goes to fruitmerge.log in the data "
              "folder); without it the terminal shows warnings and errors",
              [](AppOptions& o, V) { o.verbose = true; }},
    AppOption{"--version", nullptr, nullptr, "print the version and exit",
              [](AppOptions& o, V) { o.version = true; }},
    AppOption{"--help", "-h", nullptr, "print this help and exit",
              [](AppOptions& o, V) { o.help = true; }},
};

// Matches whole words only, so "--seed=5" and shortened names are unknown. The result points into
// the constant table and stays valid; nullptr means no match.
const AppOption* Find(const std::string& arg) {
  for (const AppOption& option : kTable)
    if (arg == option.name || (option.alias && arg == option.alias)) return &option;
  return nullptr;
}

// Words of `text` on lines of at most `width` columns, each line after the first indented.
std::string Wrapped(const std::string& text, size_t indent, size_t width) {
  std::istringstream words(text);
  std::string out, line, word;
  while (words >> word) {
    // The first line counts the indent too, because the caller has already filled those columns.
    // With indent 26 and width 79, a line of 47 takes a word of 5 (26+47+1+5 = 79) but not one of
    // 6. The empty test lets an overlong word stand alone without a blank line before it.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  // The last line is still in `line`, and goes out without a newline; the caller adds it.
  return out + line;
}

} // namespace

std::span<const AppOption> AppOptionTable() { return kTable; }

std::string AppOptions::Usage() {
  constexpr size_t kIndent = 26, kWidth = 79;
  std::string out = "usage: fruitmerge [OPTION]...\nPlays the fruit-merge game in a window.\n\n";
  for (const AppOption& option : kTable) {
    std::string left = "  " + std::string(option.name);
    if (option.alias) left = "  " + std::string(option.alias) + ", " + option.name;
    if (option.value) left += " " + std::string(option.value);
    // Keeps at least two blanks before the help text. "  --headless" is 12 long and gets 14
    // blanks; "  --autoplay-wait-every N" is 25 long, 27 with the gap, so its help starts on the
    // next line at column 26.
    left += left.size() + 2 <= kIndent ? std::string(kIndent - left.size(), ' ')
                                       : "\n" + std::string(kIndent, ' ');
    out += left + Wrapped(option.help, kIndent, kWidth) + "\n";
  }
  return out + "\n" + Wrapped(kAppNoDisplayNote, 0, kWidth) + "\n";
}

// --help and --version merely set flags: reading goes on, and a bad option after them still
// throws. A repeated option overwrites its earlier value, while each --set is applied to the same
// `values`.
AppOptions AppOptions::Parse(int argc, char** argv) {
  AppOptions o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const AppOption* option = Find(arg);
    if (!option) throw std::invalid_argument("unknown option " + arg);
    std::string value;
    // The next word is taken whatever it looks like: "--trace --help" names a trace file "--help".
    if (option->value) {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      value = argv[++i];
    }
    option->apply(o, value);
  }
  // Runs after the loop, so it sees the values with each --set in place.
  scenes::CheckGameValues(o.values);
  if (!o.replay.empty() && !o.record.empty())
    throw std::invalid_argument("--replay and --record do not go together");
  // TakeRecordedRun replaces `values` with the recording's, so a change made by --set would be
  // lost without a word. The test compares values, not whether --set was typed.
  if (!o.replay.empty() && !(o.values == scenes::GameValues::Defaults()))
    throw std::invalid_argument("--set does not go with --replay: a recording keeps its values");
  // `force` is read only while a recording is being taken over, so alone it would do nothing.
  if (o.force && o.replay.empty()) throw std::invalid_argument("--force goes with --replay");
  return o;
}

} // namespace fruitmerge
