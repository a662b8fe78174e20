#pragma once

#include <optional>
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
  std::string trace; // a JSON line per physics step goes there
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
  static const char* Usage();
};

} // namespace fruitmerge
