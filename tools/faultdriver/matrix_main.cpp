// fruitmerge-faultmatrix: the event kit's fault matrix, run by CTest (label "reliability").
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/faultdriver/FaultMatrix.h"
#include "tools/faultdriver/MatrixOptions.h"

// Exits with 0 for help or a matrix that holds, 1 for one that does not hold or an error while it
// runs, and 2 for bad arguments.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Looked for before parsing, so help works without the required options. It wins anywhere, even
  // as the value of --driver-arg.
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::fputs(faultdriver::MatrixOptions::Usage(), stdout);
      return 0;
    }
  }
  faultdriver::MatrixOptions options;
  try {
    options = faultdriver::MatrixOptions::Parse(args);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "fruitmerge-faultmatrix: %s\n%s", e.what(),
                 faultdriver::MatrixOptions::Usage());
    return 2;
  }
  try {
    return faultdriver::FaultMatrix(options).Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fruitmerge-faultmatrix: %s\n", e.what());
    return 1;
  }
}
