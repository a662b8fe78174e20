// fruitmerge-faultdriver: feeds the event kit numbered events under network faults, for the fault
// matrix that kills and restarts it.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/faultdriver/DriverOptions.h"
#include "tools/faultdriver/FaultDriver.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(faultdriver::DriverOptions::Usage(), stdout);
      return 0;
    }
  }
  faultdriver::DriverOptions options;
  try {
    options = faultdriver::DriverOptions::Parse(args);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "fruitmerge-faultdriver: %s\n%s", e.what(),
                 faultdriver::DriverOptions::Usage());
    return 2;
  }
  try {
    return faultdriver::FaultDriver(options).Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fruitmerge-faultdriver: %s\n", e.what());
    return 1;
  }
}
