#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scenes/GameValueTable.h"

namespace fruitmerge {

// The command line of `fruitmerge`.
struct AppOptions {
  bool headless = false;
  std::string dataDir;
  std::string assetsDir;
  std::string scene;
  std::optional<unsigned long long> seed;
  bool autoplay = false;
  int rounds = 0;     // 0: no limit
  double seconds = 0; // 0: no limit
  bool offline = false;
  bool online = false; // reachable whatever the interfaces say (tests on a closed machine)
  int screenWidth = 1080 / 2;
  int screenHeight = 1920 / 2;
  bool screenGiven = false;
  std::string screenshot;
  int frames = 0;         // 0: no limit
  bool fixedStep = false; // a window steps the clock by 1/60 s per frame without waiting
  bool reportStartup = false;
  bool reportMemory = false;
  bool solverCost = false; // the solver's cost against the plain one, on the same states
  std::string trace;       // a JSON line per physics step goes there
  int traceEvery = 1;
  std::string figures;       // the round's figures (those of the trace report) go there at the end
  int autoplayWaitEvery = 0; // the bot lets the pile rest after every Nth drop (0: never)
  std::string record;        // what makes the run goes there, to be replayed
  std::string replay;        // plays a recorded run again
  bool force = false;        // replay a recording made by another version
  // The game values in force: the designer's, changed by --set name=value.
  scenes::GameValues values = scenes::GameValues::Defaults();
  bool help = false;
  bool version = false;
  bool verbose = false; // the whole log on the terminal, not only warnings and errors

  // Parses argv; throws std::invalid_argument with a message for the user on a bad option.
  static AppOptions Parse(int argc, char** argv);
  // The text of --help, made from the option table.
  static std::string Usage();
  // What follows the message of a bad command line.
  static constexpr const char* kHelpHint = "Try 'fruitmerge --help' for the options.";
};

// One option of the command line. The parser, --help and the manual page are all made from the
// table of these, so that none of them can name an option the others do not know.
struct AppOption {
  const char* name;  // "--seed"
  const char* alias; // another spelling ("-h"), or nullptr
  const char* value; // what the option takes ("N"), or nullptr for a switch
  const char* help;  // one paragraph, wrapped by whoever prints it
  // Takes the option into `options`; `value` is empty for a switch. Throws
  // std::invalid_argument with a message for the user on a bad value.
  void (*apply)(AppOptions& options, const std::string& value);
};

// Every option, in the order --help lists them.
std::span<const AppOption> AppOptionTable();

// What --help and the manual page add after the options.
inline constexpr const char* kAppNoDisplayNote =
    "With no display and no --headless, the bot plays one round headless and the game exits.";

} // namespace fruitmerge
