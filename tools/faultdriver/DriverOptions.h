#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace faultdriver {

// What the fault driver sends, how fast, and how it flips the network.
struct DriverOptions {
  std::string dataDir;   // required: the kit's data folder, kept across restarts
  std::string assetsDir; // required: holds Resources/TulvexEventSettingsPrototype.json
  int64_t count = 10000; // events to send over all runs on the data folder
  int64_t start = 1;     // the first number on a fresh data folder
  unsigned seed = 1;     // of the network schedule

  double rate = 250;      // events per real second at most
  int burst = 50;         // events sent in one frame at most
  double burstGap = 1.75; // game seconds between bursts: longer than the kit's debounce
  // No new events while the event file holds this many: with a burst on top it stays below
  // the kit's cap of 500 stored events, which would drop the oldest.
  int backlogLimit = 400;
  double onlineMean = 4;   // real seconds online, on average
  double offlineMean = 1;  // real seconds offline, on average
  double drainPing = 2;    // real seconds between nudges while it holds back and events wait
  double frameSleepMs = 1; // real pause after each frame, so that game time is not all CPU
  double maxSeconds = 600; // gives up (exit 3) after this much real time

  // Parses the arguments (without the program name). Throws std::invalid_argument with a short
  // reason on an unknown option, a bad value or a missing --data-dir or --assets.
  static DriverOptions Parse(const std::vector<std::string>& args);
  static const char* Usage();
};

} // namespace faultdriver
