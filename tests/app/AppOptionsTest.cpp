// The command line of `fruitmerge`: the parser, --help and the manual page all come from one
// table, and a bad value says what is wrong and where to look, not the whole help.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/AppOptions.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

namespace {

using fruitmerge::AppOptions;
using fruitmerge::AppOptionTable;

// Checks the command line from two sides: some tests run the built program or groff as a child
// process and judge exit status and output, others call the parser in-process and look at the
// returned fields or the thrown message. The option table is the reference for the help and the
// manual page, which are searched with regular expressions and compared with it, so an option
// added to the table must also appear in both texts. Program and page are read from the build
// folder and have to be built first.
const std::string kProgram = std::string(FRUITMERGE_BINARY_DIR) + "/fruitmerge";
const std::string kManPage = std::string(FRUITMERGE_BINARY_DIR) + "/packaging/man/fruitmerge.6";

// An option with an alias gives two entries; the alias may be null and is then skipped.
std::set<std::string> TableNames() {
  std::set<std::string> names;
  for (const auto& option : AppOptionTable()) {
    names.insert(option.name);
    if (option.alias) names.insert(option.alias);
  }
  return names;
}

// Every word of `text` that `pattern` finds in its first group.
std::set<std::string> Found(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  // Repeated mentions collapse in the set. The pattern needs a capturing group, and the iterator
  // refers to both text and pattern, so they have to outlive the loop.
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
    found.insert((*it)[1]);
  return found;
}

AppOptions Parse(std::vector<std::string> args) {
  // The program name goes in before any pointer is taken: inserting later could move the strings
  // and leave argv dangling.
  args.insert(args.begin(), "fruitmerge");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return AppOptions::Parse(static_cast<int>(argv.size()), argv.data());
}

TEST(AppOptionsTest, HelpListsEveryOptionOfTheParsersTableOnALineOfItsOwn) {
  testsupport::TempDir dir;
  const auto run = testsupport::RunProgram(kProgram + " --help", dir.str());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, AppOptions::Usage());
  for (const auto& option : AppOptionTable()) {
    // The newline and two spaces tie the match to the start of a help line: alias -x, name --long
    // and value N give "\n  -x, --long N".
    std::string head = std::string("\n  ") +
                       (option.alias ? option.alias + std::string(", ") : "") + option.name +
                       (option.value ? std::string(" ") + option.value : "");
    // The character after the head must be a space or a newline, or --autoplay could be satisfied
    // by the line for --autoplay-wait-every.
    EXPECT_TRUE(run.out.find(head + " ") != std::string::npos ||
                run.out.find(head + "\n") != std::string::npos)
        << head;
  }
  // Nothing the help names is unknown to the parser, and nothing the parser takes is left out.
  EXPECT_EQ(Found(run.out, std::regex(R"((?:^|[\s,(])(--?[a-z][a-z-]*))")), TableNames());
}

TEST(AppOptionsTest, ManualPageListsEveryOptionOfTheParsersTableInItsOrder) {
  const std::string page = testsupport::ReadFile(kManPage);
  ASSERT_FALSE(page.empty()) << kManPage;
  std::vector<std::string> listed;
  // Matches a .TP entry in the troff source, where hyphens are written \- and names are bold. From
  // "\fB\-h\fR, \fB\-\-help\fR" the second group takes "\-\-help", which is then turned into
  // "--help"; the alias is matched but not compared.
  const std::regex entry(R"(\.TP\n(?:\\fB(\\-\w)\\fR, )?\\fB(\\-\\-[a-z\\-]+)\\fR)");
  for (std::sregex_iterator it(page.begin(), page.end(), entry), end; it != end; ++it)
    listed.push_back(std::regex_replace(std::string((*it)[2]), std::regex(R"(\\-)"), "-"));
  std::vector<std::string> table;
  for (const auto& option : AppOptionTable()) table.push_back(option.name);
  // Comparing vectors rather than sets also catches a wrong order or an entry listed twice.
  EXPECT_EQ(listed, table);
  // Every option the page mentions anywhere is one the parser takes.
  const std::string plain = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  for (const auto& name : Found(plain, std::regex(R"((?:^|[\s,(>])(--[a-z][a-z-]*))")))
    EXPECT_TRUE(TableNames().count(name)) << name;
}

TEST(AppOptionsTest, ManualPageRendersWithoutWarnings) {
  testsupport::TempDir dir;
  // -ww turns on all warnings and -z drops the formatted page. Warnings go to stderr and need not
  // change the exit status, so both are checked.
  const auto run = testsupport::RunProgram("groff -man -Tutf8 -ww -z " + kManPage, dir.str());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

TEST(AppOptionsTest, ABadCommandLinePrintsItsMessageAndOneLinePointingAtHelp) {
  const struct {
    std::string args, message;
  } cases[] = {
      {"--rounds x", "--rounds expects a number, not 'x'"},
      {"--screen 300", "--screen expects WxH, not '300'"},
      {"--seed", "--seed needs a value"},
      {"--fly", "unknown option --fly"},
      {"--set nothing=1", ""}, // the game values' own message, whatever it says
  };
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    const auto run = testsupport::RunProgram(kProgram + " " + c.args, dir.str());
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_EQ(run.out, "") << c.args;
    // The dot does not match a newline and regex_match must cover all of stderr, so a message of
    // two lines or any help text after the hint fails.
    const std::regex twoLines("fruitmerge: (.+)\nTry 'fruitmerge --help' for the options\\.\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(run.err, m, twoLines)) << c.args << ":\n" << run.err;
    // An empty expected message means that only the two-line shape is checked.
    if (!c.message.empty()) {
      EXPECT_EQ(m[1], c.message);
    }
  }
}

TEST(AppOptionsTest, BadValuesAreRefusedWithTheirMessage) {
  // 0x10 reads as width 0 and height 10, so it gets the message about size, not the one about
  // format.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--data-dir", ""}, "--data-dir needs a folder name"},
      {{"--seconds", "inf"}, "--seconds expects a finite number"},
      {{"--seconds", "-1"}, "--seconds must be 0 or more"},
      {{"--frames", "-3"}, "--frames must be 0 or more"},
      {{"--trace-every", "0"}, "--trace-every must be 1 or more"},
      {{"--autoplay-wait-every", "-1"}, "--autoplay-wait-every must be 0 or more"},
      {{"--screen", "0x10"}, "--screen needs a positive size"},
      {{"--seed", "12a"}, "--seed expects a number, not '12a'"},
      {{"--force"}, "--force goes with --replay"},
      {{"--replay", "a", "--record", "b"}, "--replay and --record do not go together"},
      {{"--replay", "a", "--set", "maxDuration=2"},
       "--set does not go with --replay: a recording keeps its values"},
  };
  for (const auto& c : cases) {
    try {
      Parse(c.args);
      // Reached only when nothing was thrown; the loop then goes on to the remaining cases.
      ADD_FAILURE() << c.message << ": accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(AppOptionsTest, TheOptionsTestsAndDemonstrationsUseAreTakenAsBefore) {
  // --replay and --force are left out because --replay excludes the --record and --set given here.
  // The seed is 2^64 - 1, the largest unsigned 64-bit value, which a signed or floating-point
  // conversion would not keep.
  const AppOptions o = Parse({"--headless",
                              "--data-dir",
                              "d",
                              "--assets",
                              "a",
                              "--scene",
                              "Demo/PhysicsPlayground",
                              "--seed",
                              "18446744073709551615",
                              "--autoplay",
                              "--rounds",
                              "3",
                              "--seconds",
                              "2.5",
                              "--offline",
                              "--screen",
                              "300x400",
                              "--screenshot",
                              "s.png",
                              "--frames",
                              "9",
                              "--trace",
                              "t.jsonl",
                              "--trace-every",
                              "4",
                              "--autoplay-wait-every",
                              "2",
                              "--set",
                              "maxDuration=2",
                              "--record",
                              "r",
                              "--verbose",
                              "-h"});
  // -h only sets a flag: Parse still returns, with the options before it filled in.
  EXPECT_TRUE(o.headless && o.autoplay && o.offline && o.verbose && o.help && o.screenGiven);
  EXPECT_EQ(o.dataDir, "d");
  EXPECT_EQ(o.assetsDir, "a");
  EXPECT_EQ(o.scene, "Demo/PhysicsPlayground");
  EXPECT_EQ(o.seed, 18446744073709551615ULL);
  EXPECT_EQ(o.rounds, 3);
  // 2.5 has an exact binary form, so plain equality holds.
  EXPECT_EQ(o.seconds, 2.5);
  EXPECT_EQ(o.screenWidth, 300);
  EXPECT_EQ(o.screenHeight, 400);
  EXPECT_EQ(o.screenshot, "s.png");
  EXPECT_EQ(o.frames, 9);
  EXPECT_EQ(o.trace, "t.jsonl");
  EXPECT_EQ(o.traceEvery, 4);
  EXPECT_EQ(o.autoplayWaitEvery, 2);
  EXPECT_EQ(o.values.maxDuration, 2.0f);
  EXPECT_EQ(o.record, "r");
}

} // namespace
