#pragma once

#include <optional>
#include <string>

namespace fruitmerge {

// The command line of `fruitmerge`.
struct AppOptions {
  bool headless = false;
  std::string dataDir;
  std::string assetsDir;
  std::string scene;
  std::optional<unsigned long long> seed;
  bool autoplay = false;
  int rounds = 0;            // 0: no limit
  double seconds = 0;        // 0: no limit
  bool offline = false;
  bool online = false;       // reachable whatever the interfaces say (tests on a closed machine)
  int screenWidth = 1080 / 2;
  int screenHeight = 1920 / 2;
  bool screenGiven = false;
  std::string screenshot;
  int frames = 0;            // 0: no limit
  bool fixedStep = false;    // a window steps the clock by 1/60 s per frame without waiting
  bool reportStartup = false;
  bool reportMemory = false;
  std::string trace;         // a JSON line per physics step goes there
  int traceEvery = 1;
  int autoplayWaitEvery = 0; // the bot lets the pile rest after every Nth drop (0: never)
  bool help = false;
  bool version = false;
  bool verbose = false; // the whole log on the terminal, not only warnings and errors

  // Parses argv; throws std::invalid_argument with a message for the user on a bad option.
  static AppOptions Parse(int argc, char** argv);
  static const char* Usage();
};

} // namespace fruitmerge
