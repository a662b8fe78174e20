#pragma once

#include <chrono>
#include <string>

#include "tools/faultdriver/MatrixOptions.h"

namespace faultdriver {

// Runs the fault matrix: the collector failing posts on purpose, the fault driver sending to it
// and killed with SIGKILL at random moments, then restarted on its data folder until it has sent
// everything; then counts what was lost and what arrived twice, and prints the figures.
class FaultMatrix {
public:
  explicit FaultMatrix(MatrixOptions options);
  // 0 when the matrix holds (nothing lost, every kill done, no run failed, duplicates within
  // the limit), 1 otherwise. Errors of the set-up are thrown.
  int Run();

private:
  double Elapsed() const;
  void WriteSettings(const std::string& assetsDir, int port) const;

  MatrixOptions options_;
  std::chrono::steady_clock::time_point started_;
};

} // namespace faultdriver
