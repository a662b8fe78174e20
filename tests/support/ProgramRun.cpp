/*
 * Runs a shell command with empty standard input and reads its two output streams back from files
 * in the scratch folder.
 */
#include "support/ProgramRun.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testsupport {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ProgramRun RunProgram(const std::string& command, const std::string& scratch) {
  const std::string out = scratch + "/stdout", err = scratch + "/stderr";
  const int raw = std::system((command + " >" + out + " 2>" + err + " </dev/null").c_str());
  ProgramRun run;
  // A command ended by a signal, or a shell that could not be started, keeps the default status of
  // -1.
  if (raw != -1 && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

} // namespace testsupport
