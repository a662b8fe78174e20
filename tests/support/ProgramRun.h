#pragma once

#include <string>

namespace testsupport {

// One run of a program through the shell, its standard output and error kept apart.
struct ProgramRun {
  int status = -1; // the exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs `command` (a shell command line; `env NAME=value ...` in front sets its environment) with
// its output in files of `scratch`, a folder of the caller's.
ProgramRun RunProgram(const std::string& command, const std::string& scratch);

std::string ReadFile(const std::string& path);

} // namespace testsupport
