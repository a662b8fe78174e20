// The console and the log file of the real program: what a user sees in the terminal, and what
// the data folder keeps.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramRun;

const std::string kProgram = std::string(FRUITMERGE_BINARY_DIR) + "/fruitmerge";
// No display, and no session bus for SDL to wait on.
const std::string kNoDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "
                               "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus ";

// A final line break adds no empty line, but empty lines within the text are kept: "a\n\nb\n"
// gives "a", "" and "b". Empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A log file line: "2026-12-25 10:17:41.123 +0000 warning: message".
const std::regex
    kLogLine(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d{4}) (info|warning|error): (.*))");

// The log file's lines as the terminal shows them: info lines bare, the others with their type.
std::vector<std::string> AsConsole(const std::string& logFile) {
  std::vector<std::string> out;
  for (const auto& line : Lines(logFile)) {
    std::smatch m;
    // The whole line must match. One that does not, such as the second half of a message with a
    // line break in it, becomes a marker that shows up in the comparison instead of being skipped.
    if (!std::regex_match(line, m, kLogLine)) {
      out.push_back("<no time: " + line + ">");
      continue;
    }
    // Group 2 is the type and group 3 the message: a line ending in "info: saved" becomes "saved",
    // and one ending in "warning: full" becomes "warning: full".
    out.push_back(m[2] == "info" ? std::string(m[3])
                                 : std::string(m[2]) + ": " + std::string(m[3]));
  }
  return out;
}

// Port 0 in the zeroed address lets the kernel choose a free port, and getsockname tells which one
// it was. The socket never listens and is closed at once, so a connection to the port is refused
// straight away instead of waiting for a timeout.
int ClosedPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  close(s);
  return ntohs(addr.sin_port);
}

// The game's assets, linked, with kit settings of our own that send the events to `endpoint`.
fs::path AssetsSendingTo(const fs::path& dir, const std::string& endpoint) {
  // The links store this path as it is given, so it has to be absolute: a relative one would be
  // looked up from the folder that holds the link.
  const fs::path source = fs::path(FRUITMERGE_SOURCE_DIR) / "assets";
  const fs::path assets = dir / "assets";
  // Resources is a real folder, filled entry by entry, while its siblings are linked whole. Were
  // it a link too, the settings written below would land in the source tree.
  fs::create_directories(assets / "Resources");
  for (const auto& entry : fs::directory_iterator(source))
    if (entry.path().filename() != "Resources")
      fs::create_directory_symlink(entry.path(), assets / entry.path().filename());
  for (const auto& entry : fs::directory_iterator(source / "Resources")) {
    // The game's own settings must not be linked: opening the file for writing below would follow
    // the link and overwrite the original.
    if (entry.path().filename() == "TulvexEventSettingsPrototype.json") continue;
    const fs::path link = assets / "Resources" / entry.path().filename();
    if (entry.is_directory())
      fs::create_directory_symlink(entry.path(), link);
    else
      fs::create_symlink(entry.path(), link);
  }
  // The endpoint is pasted into the JSON unescaped, so it must hold no quotes or backslashes. It
  // fills both URLs, so the development and production settings lead to the same place. The stream
  // is a temporary and closes at the end of the statement, before the program can read the file.
  std::ofstream(assets / "Resources" / "TulvexEventSettingsPrototype.json")
      << R"({"AppsFlyerConfig": {"AppsFlyerDevKey": "", "AppleAppId": ""},
  "EndPointUrlForDevelopment": ")"
      << endpoint << R"(",
  "EndPointUrlForProduction": ")"
      << endpoint << R"(",
  "PrototypeKey": "", "AndroidXAppKey": "", "iOSXAppKey": "", "CaFile": "", "TimeoutSeconds": 5})";
  return assets;
}

class AppConsoleTest : public ::testing::Test {
protected:
  // The environment text stands directly before the program's path in one command line, so it must
  // end in a space. It can be variables for env or a wrapping command such as timeout.
  ProgramRun Run(const std::string& arguments, const std::string& environment = "") {
    return testsupport::RunProgram(environment + kProgram + " " + arguments, dir.str());
  }
  std::string LogFile(const fs::path& data) {
    return testsupport::ReadFile(data / "fruitmerge.log");
  }

  testsupport::TempDir dir;
};

TEST_F(AppConsoleTest, WithoutADisplayOrHeadlessTheBotPlaysOneRoundAndTheGameExits) {
  // No --data-dir: the game's own default, under the XDG data folder given here.
  const fs::path home = dir.path() / "home", xdg = dir.path() / "xdg";
  // HOME is created here and must stay empty to the end. The XDG folder is not created, so the
  // program has to make it itself.
  fs::create_directories(home);
  const ProgramRun run = Run("--seed 5 --offline", kNoDisplay + "HOME=" + home.string() +
                                                       " XDG_DATA_HOME=" + xdg.string() + " ");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // Searching backwards from position 0 matches only at the very start, so the message must be the
  // first thing printed.
  EXPECT_EQ(run.out.rfind("No display found: the bot plays one round headless.\n", 0), 0u)
      << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(\nround 1: score \d+, merges \d+)")))
      << run.out;
  EXPECT_NE(run.out.find("\nautoplay summary: 1 rounds, best score "), std::string::npos)
      << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(
      LogFile(xdg / "fruitmerge").find("info: fruitmerge " + platform::Application::version()),
      std::string::npos);
  // With XDG_DATA_HOME set, nothing may be left in the home folder.
  EXPECT_TRUE(fs::is_empty(home));
}

// Neither the bot nor a round summary was asked for, so both streams must stay empty for the 20
// seconds. The log file must still have the save message, which shows that the silence is the
// terminal's and not the game's.
TEST_F(AppConsoleTest, HeadlessWithoutAutoplayRunsAsAskedAndQuietly) {
  const fs::path data = dir.path() / "data";
  const ProgramRun run = Run("--headless --offline --seconds 20 --data-dir " + data.string());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  // The statistics are saved every 5 s: the log file heard of it, the terminal did not.
  EXPECT_NE(LogFile(data).find("[ProtoData] Requesting data save on disk"), std::string::npos);
}

// Compares one run's error stream with its log file: the terminal gets warnings and errors but
// nothing about delivery, and the file holds every line the terminal had and many more.
TEST_F(AppConsoleTest, WithTheCollectorDownTheTerminalStaysQuietAndTheLogFileHasEverything) {
  const fs::path data = dir.path() / "data";
  const fs::path assets =
      AssetsSendingTo(dir.path(), "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/ev");
  const ProgramRun run = Run("--headless --autoplay --rounds 1 --seed 5 --assets " +
                             assets.string() + " --data-dir " + data.string());
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("autoplay summary: 1 rounds"), std::string::npos) << run.out;

  const std::vector<std::string> console = Lines(run.err);
  int delivery = 0;
  for (const auto& line : console) {
    EXPECT_TRUE(line.rfind("warning: ", 0) == 0 || line.rfind("error: ", 0) == 0) << line;
    delivery += line.find("[GameEventSender]") != std::string::npos;
  }
  // An endpoint out of reach is a player's everyday state: the terminal does not hear of it, the
  // log file has one line when it starts, and the retries are quiet.
  EXPECT_EQ(delivery, 0) << run.err;

  const std::string log = LogFile(data);
  int deliveryLogged = 0;
  // AsConsole strips the type from info lines only, so a match at position 0 also means that the
  // line was logged as info and not as a warning.
  for (const auto& line : AsConsole(log))
    deliveryLogged += line.rfind("[GameEventSender] delivery is failing: ", 0) == 0;
  // Exactly one: none would hide the outage from the file, and more would mean that retries are
  // logged too.
  EXPECT_EQ(deliveryLogged, 1) << log;
  for (const auto& line : Lines(log))
    EXPECT_TRUE(std::regex_match(line, kLogLine)) << "a line without its time: " << line;
  const std::vector<std::string> logAsConsole = AsConsole(log);
  // Each terminal line must appear somewhere in the file with the same type and text; order and
  // repeats are not compared.
  for (const auto& line : console)
    EXPECT_NE(std::find(logAsConsole.begin(), logAsConsole.end(), line), logAsConsole.end())
        << "on the terminal, not in the log file: " << line;
  // The margin of ten makes sure the file really holds more, as the check above would also pass if
  // the two were equal.
  EXPECT_GT(logAsConsole.size(), console.size() + 10);
  EXPECT_NE(log.find("info: Death Zone"), std::string::npos);
  EXPECT_EQ(run.err.find("Death Zone"), std::string::npos);
}

// With --verbose the info lines reach the terminal too, bare, as AsConsole renders them.
TEST_F(AppConsoleTest, VerboseMirrorsTheWholeLogOnTheTerminal) {
  const fs::path data = dir.path() / "data";
  const ProgramRun run =
      Run("--headless --offline --verbose --seconds 12 --data-dir " + data.string());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> logAsConsole = AsConsole(LogFile(data));
  // Needed because two empty lists would pass the comparison below.
  EXPECT_GT(logAsConsole.size(), 3u);
  // Whole lists are compared, so a line missing, doubled or out of order on either side fails.
  EXPECT_EQ(Lines(run.err), logAsConsole);
}

TEST_F(AppConsoleTest, ALogFileThatCannotBeOpenedIsOneWarningAndTheGamePlaysOn) {
  const fs::path data = dir.path() / "data";
  fs::create_directories(data / "fruitmerge.log"); // a folder where the file should be
  const ProgramRun run =
      Run("--headless --autoplay --rounds 1 --seed 5 --offline --data-dir " + data.string());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("autoplay summary: 1 rounds"), std::string::npos) << run.out;
  // The full list is compared, so the fallback is said once and no other warning may join it. The
  // ending is the system's own text for opening a folder to write.
  EXPECT_EQ(Lines(run.err),
            std::vector<std::string>{"warning: the log stays on the terminal only: "
                                     "cannot open the log file " +
                                     (data / "fruitmerge.log").string() + ": Is a directory"});
}

// Opening a FIFO for writing normally blocks until somebody opens it for reading, and here nobody
// does. The game must notice this, warn once and play the round without its log file.
TEST_F(AppConsoleTest, AFifoInPlaceOfTheLogFileDoesNotHoldUpTheStart) {
  const fs::path data = dir.path() / "data";
  fs::create_directories(data);
  ASSERT_EQ(mkfifo((data / "fruitmerge.log").c_str(), 0600), 0);
  // Bounded: a start that waited for a reader would be ended here and fail.
  const ProgramRun run =
      Run("--headless --autoplay --rounds 1 --seed 5 --offline --data-dir " + data.string(),
          "timeout 60 ");
  // If the time limit is reached, timeout returns a status other than 0, so a hanging start fails
  // here.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("autoplay summary: 1 rounds"), std::string::npos) << run.out;
  EXPECT_EQ(Lines(run.err), std::vector<std::string>{"warning: the log stays on the terminal only: "
                                                     "cannot open the log file " +
                                                     (data / "fruitmerge.log").string() +
                                                     ": a FIFO that nobody reads"});
}

// Run without a display and without --headless, so the version must be answered before the program
// looks for a display; otherwise the "No display found" line would be in the output.
TEST_F(AppConsoleTest, VersionPrintsTheBuildsVersionAndExits) {
  const ProgramRun run = Run("--version", kNoDisplay);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "fruitmerge " + platform::Application::version() + "\n");
  EXPECT_EQ(run.err, "");
  // Both sides of the comparison above come from the same version setting, so its form of three
  // numbers, such as 1.2.3, is checked separately.
  EXPECT_TRUE(std::regex_match(platform::Application::version(), std::regex(R"(\d+\.\d+\.\d+)")));
}

} // namespace
