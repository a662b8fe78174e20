// `fruitmerge --record FILE` and `--replay FILE` through the real program: a replayed run is the
// recorded one, step by step, and a recording of another version is refused unless forced.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "support/FileDigest.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace {

using testsupport::ProgramRun;

// FRUITMERGE_BINARY_DIR must come from the build as a string; the tests start the built program
// itself and judge it by its exit status, output and files.
const std::string kProgram = std::string(FRUITMERGE_BINARY_DIR) + "/fruitmerge";
// No display, and no session bus for SDL to wait on.
const std::string kNoDisplay = "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "
                               "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus ";

struct Fixture {
  testsupport::TempDir dir;
  std::string path(const std::string& name) const { return dir.str() + "/" + name; }
  ProgramRun Run(const std::string& arguments, const std::string& environment = "",
                 const std::string& wrapper = "") const {
    return testsupport::RunProgram(wrapper + "env " + environment + "HOME=" + dir.str() +
                                       " XDG_DATA_HOME=" + dir.str() + " SDL_AUDIODRIVER=dummy " +
                                       kProgram + " " + arguments,
                                   dir.str());
  }
};

// Gives the number in the pattern's first group, or -1 when nothing matches, which no caller can
// mistake for a real score. With "round 1: score 57" the result is 57. The first group must match
// digits alone, since std::stoi throws on other text.
int ScoreOf(const std::string& out, const char* pattern) {
  std::smatch m;
  if (!std::regex_search(out, m, std::regex(pattern))) return -1;
  return std::stoi(m[1]);
}

// A trace that saw a round being played and scored.
void ExpectPlayedTrace(const std::string& path) {
  // A trace that was never written reads as no lines at all and fails the line count below.
  std::ifstream in(path);
  std::string line, last;
  long lines = 0;
  bool running = false;
  while (std::getline(in, line)) {
    ++lines;
    // Once seen, the flag stays set: one line with a running game is enough, even if the round is
    // over by the last line.
    running |= line.find("\"running\":true") != std::string::npos;
    last = line;
  }
  EXPECT_GT(lines, 1000);
  EXPECT_TRUE(running);
  // The score is written as a quoted string, so the opening quote in the pattern keeps a score
  // such as "10" from matching as "0".
  EXPECT_EQ(last.find("\"score\":\"0\""), std::string::npos) << "no score at the end";
}

// Records one round, replays it from the recording alone and compares the two traces as whole
// files, so a difference in a single step fails even if the final scores agree.
TEST(ReplayTest, AHeadlessRoundReplaysToTheSameTraceScoreAndEnd) {
  Fixture f;
  // A whole round, with changed values that the recording must carry, played out to its end.
  const ProgramRun recorded = f.Run(
      "--headless --offline --autoplay --rounds 1 --seed 21 --set maxDuration=2 "
      "--set startingHammers=0 --data-dir " +
      f.path("data") + " --record " + f.path("round.rec") + " --trace " + f.path("recorded.jsonl"));
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  // A score above zero is needed for the comparison to mean something; a missing score line gives
  // -1 and stops the test here too.
  const int score = ScoreOf(recorded.out, R"(round 1: score (\d+))");
  ASSERT_GT(score, 0) << recorded.out;
  ExpectPlayedTrace(f.path("recorded.jsonl"));

  // No --set, no --seed and no --data-dir: the recording brings them, and the player's folder
  // is not touched.
  const ProgramRun replayed = f.Run("--headless --offline --replay " + f.path("round.rec") +
                                    " --trace " + f.path("replayed.jsonl"));
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  // The frame counts in the replay's line are matched but not captured, so the first group is the
  // score.
  EXPECT_EQ(ScoreOf(replayed.out, R"(replay: \d+ frames of \d+ played, score (\d+))"), score)
      << replayed.out;
  // Equal digests mean the traces agree byte for byte, in length as well as content.
  EXPECT_EQ(testsupport::FileSha256(f.path("replayed.jsonl")),
            testsupport::FileSha256(f.path("recorded.jsonl")));

  // The recording's first line is a JSON header of its own, so one getline is enough to read it.
  // Parsing throws on malformed text and at() on a missing key, and GoogleTest reports either as a
  // failure.
  std::ifstream in(f.path("round.rec"));
  std::string header;
  std::getline(in, header);
  const auto h = nlohmann::json::parse(header);
  EXPECT_EQ(h.at("seed").get<long>(), 21);
  EXPECT_EQ(h.at("values").at("maxDuration").get<double>(), 2.0);
  EXPECT_EQ(h.at("values").at("startingHammers").get<int>(), 0);
  // The recorded run was started with --headless, so the header must say that it had no window.
  EXPECT_EQ(h.at("window").get<bool>(), false);
}

// The first run only fills the data folder; the second is recorded from it. The replays name no
// data folder, so whatever the stored best score changes in the trace must reach them through the
// recording.
TEST(ReplayTest, TheSameRecordingReplaysAlikeEachTimeWithTheStoredBestScoreOfItsRun) {
  Fixture f;
  // The second round of a data folder starts with a best score, which changes the end screen.
  ASSERT_EQ(f.Run("--headless --offline --autoplay --rounds 1 --seconds 60 --seed 3 "
                  "--data-dir " +
                  f.path("data"))
                .status,
            0);
  const ProgramRun recorded =
      f.Run("--headless --offline --autoplay --rounds 1 --seed 4 "
            "--data-dir " +
            f.path("data") + " --record " + f.path("r.rec") + " --trace " + f.path("t0.jsonl"));
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  // The second without --headless and with no display: it plays headless, and no bot joins in.
  for (const char* name : {"t1.jsonl", "t2.jsonl"}) {
    // t1 replays with --headless; t2 leaves it out and runs with kNoDisplay, so the program has to
    // fall back by itself.
    const bool headless = std::string(name) == "t1.jsonl";
    const ProgramRun run =
        f.Run(std::string(headless ? "--headless" : "") + " --offline --replay " + f.path("r.rec") +
                  " --trace " + f.path(name),
              headless ? "" : kNoDisplay);
    ASSERT_EQ(run.status, 0) << run.err;
    if (!headless) {
      EXPECT_NE(run.out.find("No display found: the replay plays headless."), std::string::npos)
          << run.out;
    }
    // Both replays are held against the recorded run's trace rather than against each other, so
    // two replays that went wrong in the same way would still fail.
    EXPECT_EQ(testsupport::FileSha256(f.path(name)), testsupport::FileSha256(f.path("t0.jsonl")))
        << name;
  }
}

// Changes nothing but the version in a good recording. The refusal can then have no other cause,
// and the forced replay must still give the original trace.
TEST(ReplayTest, ARecordingOfAnotherVersionIsRefusedUnlessForced) {
  Fixture f;
  ASSERT_EQ(f.Run("--headless --offline --autoplay --seconds 30 --seed 8 --data-dir " +
                  f.path("data") + " --record " + f.path("mine.rec") + " --trace " +
                  f.path("mine.jsonl"))
                .status,
            0);
  // The same run, said to come from another build.
  std::string text = testsupport::ReadFile(f.path("mine.rec"));
  // The class [^"]* ends at the closing quote, so the match covers one value. The assertion below
  // matters because a replace without a match returns the text unchanged, and the file would still
  // carry its own version.
  const std::regex version(R"("version":"[^"]*")");
  ASSERT_TRUE(std::regex_search(text, version));
  text = std::regex_replace(text, version, R"("version":"0.0.1-other")",
                            std::regex_constants::format_first_only);
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // program opens it.
  std::ofstream(f.path("other.rec")) << text;

  const ProgramRun refused = f.Run("--headless --offline --replay " + f.path("other.rec") +
                                   " --trace " + f.path("refused.jsonl"));
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("was made by fruitmerge 0.0.1-other"), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  // A refused replay may leave no trace file or an empty one; the check fails only when there is
  // at least one byte to read.
  std::ifstream nothing(f.path("refused.jsonl"));
  EXPECT_FALSE(nothing.good() && nothing.peek() != EOF) << "a refused replay played";

  const ProgramRun forced = f.Run("--headless --offline --force --replay " + f.path("other.rec") +
                                  " --trace " + f.path("forced.jsonl"));
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(testsupport::FileSha256(f.path("forced.jsonl")),
            testsupport::FileSha256(f.path("mine.jsonl")));
}

TEST(ReplayTest, BrokenRecordingsAndBadOptionsAreClearErrors) {
  Fixture f;
  std::ofstream(f.path("empty.rec")) << "";
  std::ofstream(f.path("garbage.rec"))
      << "{\"format\":\"fruitmerge recording\",\"formatVersion\":1}\n";
  std::ofstream(f.path("notjson.rec")) << "hello\n";
  // One line of 2 MiB: refused once 1 MiB of it is read.
  std::ofstream(f.path("longline.rec")) << std::string(2 << 20, ' ') << "\n";
  ASSERT_EQ(mkfifo(f.path("fifo").c_str(), 0600), 0);
  struct Case {
    std::string arguments, message;
  } cases[] = {
      {"--replay " + f.path("missing.rec"), "cannot read the recording"},
      {"--replay " + f.path("empty.rec"), "is empty"},
      {"--replay " + f.path("garbage.rec"), "cannot be read at line 1"},
      {"--replay " + f.path("notjson.rec"), "cannot be read at line 1"},
      {"--replay x.rec --record y.rec", "do not go together"},
      {"--replay x.rec --set maxDuration=2", "a recording keeps its values"},
      {"--force", "--force goes with --replay"},
      {"--record " + f.path("no/such/folder/r.rec"), "cannot write the recording"},
      // Not regular files: a device that never ends, a FIFO that would block open(), a device
      // that is always full.
      {"--replay /dev/zero", "the recording /dev/zero is not a regular file"},
      {"--replay " + f.path("fifo"), "is not a regular file"},
      {"--record " + f.path("fifo"), "is not a regular file"},
      {"--record /dev/full", "the recording /dev/full is not a regular file"},
      {"--replay " + f.path("longline.rec"), "line 1: a line longer than 1 MiB"},
  };
  for (const Case& c : cases) {
    // A run that blocks fails the test instead of hanging it.
    const ProgramRun run =
        f.Run("--headless --offline --frames 2 --data-dir " + f.path("data") + " " + c.arguments,
              "", "timeout 60 ");
    EXPECT_NE(run.status, 0) << c.arguments;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
  }
}

// A disk that fills up under a recording: the run stops, says so and fails, rather than leave a cut
// file that replays as another round. A tmpfs of 16 KiB in a mount namespace of the test's own
// where the kernel allows one; else a file size limit, which fails the writes the same way.
TEST(ReplayTest, ARecordingOntoAFullDiskIsAnErrorAndTheRunFails) {
  Fixture f;
  const std::string full = f.path("full");
  ASSERT_EQ(mkdir(full.c_str(), 0700), 0);
  const bool tmpfs =
      testsupport::RunProgram("unshare -rm sh -c 'mount -t tmpfs -o size=16k none " + full + "'",
                              f.dir.str())
          .status == 0;
  const std::string game = "env HOME=" + f.dir.str() + " XDG_DATA_HOME=" + f.dir.str() +
                           " SDL_AUDIODRIVER=dummy " + kProgram +
                           " --headless --offline --autoplay --seconds 120 --seed 5 --data-dir " +
                           f.path("data") + " --record " + full + "/r.rec";
  const std::string command =
      tmpfs ? "unshare -rm sh -c 'mount -t tmpfs -o size=16k none " + full + " && " + game + "'"
            : "sh -c 'ulimit -f 16 && " + game + "'";
  const ProgramRun run = testsupport::RunProgram("timeout 120 " + command, f.dir.str());
  EXPECT_EQ(run.status, 1) << (tmpfs ? "tmpfs" : "ulimit") << ": " << run.err;
  EXPECT_NE(run.err.find("cannot write the recording " + full +
                         "/r.rec: " + (tmpfs ? "No space left on device" : "File too large")),
            std::string::npos)
      << run.err;
}

// A recording whose end line says 10^12 frames: once its input has played and its round is over,
// the replay ends and says so, instead of stepping an idle game for ever.
TEST(ReplayTest, AReplayEndsWhenItsRecordingEndsWhateverItsEndLineSays) {
  Fixture f;
  const ProgramRun recorded = f.Run("--headless --offline --autoplay --rounds 1 --seed 12 "
                                    "--set maxDuration=0.5 --data-dir " +
                                    f.path("data") + " --record " + f.path("r.rec"));
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  const std::string text = testsupport::ReadFile(f.path("r.rec"));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(\{"end":(\d+)\})")));
  const long end = std::stol(m[1]);
  std::ofstream(f.path("long.rec"))
      << std::regex_replace(text, std::regex(R"(\{"end":\d+\})"), R"({"end":1000000000000})");
  const ProgramRun replayed =
      f.Run("--headless --offline --replay " + f.path("long.rec"), "", "timeout 120 ");
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_NE(replayed.out.find("the recorded input ended at frame"), std::string::npos)
      << replayed.out;
  std::smatch played;
  ASSERT_TRUE(std::regex_search(replayed.out, played, std::regex(R"(replay: (\d+) frames of)")));
  // Past the recorded end by at most the idle time the replay allows: 15 s of 60 frames.
  EXPECT_GE(std::stol(played[1]), end - 1);
  EXPECT_LE(std::stol(played[1]), end + 15 * 60 + 1);
  const int score = ScoreOf(recorded.out, R"(round 1: score (\d+))");
  EXPECT_NE(replayed.out.find("score " + std::to_string(score) + "\n"), std::string::npos)
      << replayed.out;
}

// Covers a misspelt name, a missing name or "=", text that is no number, values out of range and
// values that conflict with each other. For example, 12 breaks the range 1 to 11, while 4 lies
// inside it and is refused because another value must not exceed maxFruitIndex.
TEST(ReplayTest, SetRefusesUnknownNamesAndBadValuesBeforeAnythingRuns) {
  Fixture f;
  struct Case {
    std::string assignment, message;
  } cases[] = {
      {"maxDurration=2", "unknown game value 'maxDurration'; the values are: "},
      {"maxDuration", "is set as name=value"},
      {"=2", "is set as name=value"},
      {"maxDuration=abc", "game value maxDuration expects a number, not 'abc'"},
      {"maxDuration=", "game value maxDuration expects a number, not ''"},
      {"maxDuration=-1", "game value maxDuration must lie in 0 to 600, not -1"},
      {"maxDuration=nan", "expects a number"},
      {"startingHammers=2.5", "game value startingHammers expects a whole number, not '2.5'"},
      {"maxFruitIndex=12", "must lie in 1 to 11"},
      {"maxFruitIndex=4", "must not exceed maxFruitIndex"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = f.Run("--headless --offline --frames 2 --data-dir " + f.path("data") +
                                 " --record " + f.path("r.rec") + " --set " + c.assignment);
    // The status must be exactly 2 here, not merely a failure.
    EXPECT_EQ(run.status, 2) << c.assignment;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.assignment << ": " << run.err;
    // Refused before the run: nothing was recorded, no data folder was made.
    EXPECT_FALSE(std::ifstream(f.path("r.rec")).good()) << c.assignment;
    // The cases share one folder, so a file left behind by one case would make the later ones fail
    // as well.
    EXPECT_FALSE(std::ifstream(f.path("data/fruitmerge.log")).good()) << c.assignment;
  }
}

} // namespace
