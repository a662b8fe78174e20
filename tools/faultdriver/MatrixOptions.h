#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace faultdriver {

// The fault matrix: which programs, how many events and kills, and how the collector fails.
struct MatrixOptions {
  std::string driver;    // required: fruitmerge-faultdriver
  std::string collector; // required: fruitmerge-collector
  std::string workDir;   // empty: a new temporary folder, removed afterwards unless kept
  bool keep = false;
  int64_t count = 10000;
  int kills = 20;
  unsigned seed = 1; // of the kill moments, the collector's failures and the network schedule
  double failShare = 0.3;
  std::string failMode = "mixed";
  int slowMs = 1500;         // above the time-out, so a slow answer is a failed post
  double timeoutSeconds = 1; // the kit's time-out, in the settings asset
  // Each kill comes when the journal has passed a number of events drawn evenly from the
  // count (so the kills spread over the run whatever its speed), then up to this many real
  // seconds later.
  double killJitter = 0.5;
  int burst = 50;                // the most events the driver sends in one frame
  double maxSeconds = 420;       // the whole matrix; it fails when this runs out
  double maxDuplicateShare = -1; // fails above this share of duplicates; negative: report only
  std::vector<std::string> driverArgs; // passed on to every run of the driver

  // Parses the arguments (without the program name). Throws std::invalid_argument on an unknown
  // option, a bad value or a missing --driver or --collector.
  static MatrixOptions Parse(const std::vector<std::string>& args);
  static const char* Usage();
};

} // namespace faultdriver
