// Start-up to the first frame and the peak memory of a round, measured on the built `fruitmerge`
// as a player runs it: every figure comes from a fresh process.
//
// Start-up is timed from just before the process is spawned to the moment its line "startup to
// first frame" (printed by --report-startup right after the first frame) arrives on the pipe, so
// it holds the loading of the program and its libraries too; the app's own figures ride along as
// counters. The window runs use a private Xvfb when one is installed (else $DISPLAY). The memory
// run plays the bot's whole round in a window with fixed 1/60 s steps, so that it lasts as long
// as the frames take to draw rather than the five minutes of play; its figure is the peak resident
// memory the kernel counted for the process. STARTUP_BENCH_ROUND_SECONDS caps the round to that
// many seconds of play, for a quicker run. The frame-rate run draws the bot's play in a window of
// a phone's full size, 1080x1920, with SDL's software renderer (Xvfb has no GPU).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef FRUITMERGE_EXE
#error "FRUITMERGE_EXE must name the fruitmerge executable (see bench/CMakeLists.txt)"
#endif
#ifndef SDL_ANCHOR_EXE
#error "SDL_ANCHOR_EXE must name the bare SDL2 program (see bench/CMakeLists.txt)"
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kStartups = 15;
constexpr const char* kStartupLine = "startup to first frame:";

struct Outcome {
  std::string out;                // everything the process printed on its standard output
  std::optional<double> markerMs; // from the spawn to the first line starting with the marker
  long maxRssKb = 0;
  bool exited = false; // on its own, with status 0
  std::string failure;
};

// Runs `exe` with `args`, `display` as DISPLAY when not empty, its standard error dropped.
// Killed after `limit`.
Outcome RunExe(const std::string& exe, const std::vector<std::string>& args,
               const std::string& display, const std::string& marker, std::chrono::seconds limit) {
  Outcome o;
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (display.empty() || std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  std::vector<std::string> argv{exe};
  argv.insert(argv.end(), args.begin(), args.end());
  auto pointers = [](std::vector<std::string>& v) {
    std::vector<char*> p;
    for (auto& s : v) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  };
  std::vector<char*> argp = pointers(argv), envp = pointers(env);

  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    o.failure = "cannot make a pipe";
    return o;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const auto started = Clock::now();
  int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    o.failure = "cannot start " + exe + ": " + std::strerror(spawned);
    return o;
  }

  const auto deadline = started + limit;
  size_t scanned = 0; // lines before this offset were looked at
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      o.failure = exe + " did not finish in time";
      break;
    }
    pollfd p{pipeFds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000))) <= 0) continue;
    ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break; // the process closed its output: it has ended
    const auto now = Clock::now();
    o.out.append(buffer, static_cast<size_t>(n));
    for (size_t end; !o.markerMs && (end = o.out.find('\n', scanned)) != std::string::npos;
         scanned = end + 1)
      if (o.out.compare(scanned, marker.size(), marker) == 0)
        o.markerMs = std::chrono::duration<double, std::milli>(now - started).count();
  }
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  o.maxRssKb = usage.ru_maxrss;
  o.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (o.failure.empty() && !o.exited) o.failure = exe + " failed; it printed: " + o.out;
  if (o.failure.empty() && o.out.find("No display found") != std::string::npos)
    o.failure = "fruitmerge found no display and ran headless";
  return o;
}

Outcome Run(const std::vector<std::string>& args, const std::string& display,
            const std::string& marker, std::chrono::seconds limit) {
  return RunExe(FRUITMERGE_EXE, args, display, marker, limit);
}

// The bare SDL2 program (bench/anchors/SdlAnchor.cpp) in one of its modes.
Outcome RunAnchor(const std::vector<std::string>& args, const std::string& display,
                  std::chrono::seconds limit) {
  return RunExe(SDL_ANCHOR_EXE, args, display, kStartupLine, limit);
}

// A data folder of its own for each benchmark, removed afterwards.
class TempDir {
public:
  TempDir() {
    std::string dir = (fs::temp_directory_path() / "fruitmerge-startup-XXXXXX").string();
    if (!mkdtemp(dir.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = dir;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string str() const { return path_.string(); }

private:
  fs::path path_;
};

// The display for window runs: a private Xvfb started on first use and stopped at exit, else the
// one in DISPLAY. Empty, with the reason, when there is neither.
class Display {
public:
  static Display& Get() {
    static Display display;
    return display;
  }
  const std::string& name() const { return name_; }
  const std::string& why() const { return why_; }

  ~Display() {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
  }

private:
  Display() {
    std::string xvfb = FindXvfb();
    if (!xvfb.empty()) StartXvfb(xvfb);
    if (name_.empty()) {
      const char* given = std::getenv("DISPLAY");
      if (given && *given)
        name_ = given;
      else if (why_.empty())
        why_ = "no display: install Xvfb or set DISPLAY";
    }
  }

  static std::string FindXvfb() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin";
    for (size_t start = 0; start <= dirs.size();) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return {};
  }

  void StartXvfb(const std::string& xvfb) {
    int fds[2];
    if (pipe(fds) != 0) return;
    // Xvfb writes its display number on this pipe once it takes clients. Left alone, an X server
    // resets itself when its last client goes, and the next start would wait for that; a desktop's
    // server, with its other clients, never does.
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args{xvfb,           "-displayfd", fd,    "-screen", "0",
                                  "1280x2048x24", "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    int spawned = posix_spawn(&server_, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      server_ = 0;
      close(fds[0]);
      return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      why_ = "Xvfb did not start";
      return;
    }
    name_ = ":" + number;
  }

  std::string name_, why_;
  pid_t server_ = 0;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The app's own figures: "startup to first frame: A ms (B ms since main)" and "startup steps:
// modules C ms, scene D ms, first frame E ms".
std::map<std::string, double> AppFigures(const std::string& out) {
  std::map<std::string, double> figures;
  std::smatch m;
  static const std::regex total(
      R"(startup to first frame: ([\d.]+) ms \(([\d.]+) ms since main\))");
  static const std::regex steps(
      R"(startup steps: modules ([\d.]+) ms, scene ([\d.]+) ms, first frame ([\d.]+) ms)");
  if (std::regex_search(out, m, total)) {
    figures["app_reported_ms"] = std::stod(m[1]);
    figures["since_main_ms"] = std::stod(m[2]);
  }
  if (std::regex_search(out, m, steps)) {
    figures["modules_ms"] = std::stod(m[1]);
    figures["scene_ms"] = std::stod(m[2]);
    figures["first_frame_ms"] = std::stod(m[3]);
  }
  return figures;
}

// The median, the fastest and the slowest of `values` as counters named after `name`.
void Spread(benchmark::State& state, const std::string& name, const std::vector<double>& values) {
  if (values.empty()) return;
  state.counters[name] = Median(values);
  state.counters["min_" + name] = *std::min_element(values.begin(), values.end());
  state.counters["max_" + name] = *std::max_element(values.begin(), values.end());
}

// Each iteration starts the game and the bare SDL2 program once each, the order alternating, so
// that both see the machine as it is at that moment.
void Startup(benchmark::State& state, bool window) {
  std::string display;
  if (window) {
    display = Display::Get().name();
    if (display.empty()) {
      state.SkipWithError(Display::Get().why().c_str());
      return;
    }
  }
  TempDir data;
  std::vector<std::string> args{"--frames",  "1",          "--report-startup",
                                "--offline", "--data-dir", data.str()};
  if (window)
    args.insert(args.end(), {"--screen", "540x960"});
  else
    args.push_back("--headless");
  const std::vector<std::string> anchorArgs =
      window ? std::vector<std::string>{"window", "540", "960", "1"}
             : std::vector<std::string>{"headless"};
  // The first start fills the caches and writes the data folder, as a player's earlier runs did.
  Outcome warm = Run(args, display, kStartupLine, std::chrono::seconds(60));
  if (warm.failure.empty()) warm = RunAnchor(anchorArgs, display, std::chrono::seconds(60));
  if (!warm.failure.empty()) {
    state.SkipWithError(warm.failure.c_str());
    return;
  }
  std::vector<double> totals, anchors;
  std::map<std::string, std::vector<double>> figures;
  long turn = 0;
  for (auto _ : state) {
    for (bool anchor : {turn % 2 == 0, turn % 2 != 0}) {
      Outcome o = anchor ? RunAnchor(anchorArgs, display, std::chrono::seconds(60))
                         : Run(args, display, kStartupLine, std::chrono::seconds(60));
      if (!o.failure.empty() || !o.markerMs) {
        state.SkipWithError(o.failure.empty() ? "no start-up line printed" : o.failure.c_str());
        return;
      }
      if (anchor) {
        anchors.push_back(*o.markerMs);
        continue;
      }
      state.SetIterationTime(*o.markerMs / 1000);
      totals.push_back(*o.markerMs);
      for (auto& [key, value] : AppFigures(o.out)) figures[key].push_back(value);
    }
    ++turn;
  }
  Spread(state, "startup_ms", totals);
  Spread(state, "anchor_startup_ms", anchors);
  state.counters["ratio_to_anchor"] = Median(totals) / Median(anchors);
  for (auto& [key, values] : figures) state.counters[key] = Median(values);
  state.SetLabel("median of " + std::to_string(totals.size()) +
                 " starts, each beside one of the bare SDL2 program");
}

void BM_StartupHeadless(benchmark::State& state) { Startup(state, false); }
void BM_StartupWindow(benchmark::State& state) { Startup(state, true); }

// The peak memory of the bot's round in a window, beside that of the bare SDL2 program showing as
// many frames in a window of the same size (just before the round, in the same run).
void BM_PeakMemoryWindowRound(benchmark::State& state) {
  const std::string display = Display::Get().name();
  if (display.empty()) {
    state.SkipWithError(Display::Get().why().c_str());
    return;
  }
  int cap = 0;
  if (const char* s = std::getenv("STARTUP_BENCH_ROUND_SECONDS")) cap = std::atoi(s);
  for (auto _ : state) {
    Outcome anchor = RunAnchor({"window", "540", "960", "600"}, display, std::chrono::seconds(600));
    if (!anchor.failure.empty()) {
      state.SkipWithError(anchor.failure.c_str());
      return;
    }
    TempDir data;
    std::vector<std::string> args{"--autoplay", "--rounds",     "1",        "--seed",
                                  "1",          "--fixed-step", "--screen", "540x960",
                                  "--offline",  "--data-dir",   data.str()};
    if (cap > 0) args.insert(args.end(), {"--seconds", std::to_string(cap)});
    const auto started = Clock::now();
    Outcome o = Run(args, display, "round 1:", std::chrono::seconds(3600));
    if (!o.failure.empty()) {
      state.SkipWithError(o.failure.c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    state.counters["peak_rss_mb"] = static_cast<double>(o.maxRssKb) / 1024;
    state.counters["anchor_peak_rss_mb"] = static_cast<double>(anchor.maxRssKb) / 1024;
    state.counters["ratio_to_anchor"] =
        static_cast<double>(o.maxRssKb) / static_cast<double>(std::max(1L, anchor.maxRssKb));
    std::smatch m;
    static const std::regex played(R"(round 1: .*seconds played ([\d.]+))");
    if (std::regex_search(o.out, m, played)) {
      state.counters["seconds_played"] = std::stod(m[1]);
      state.SetLabel("the bot's whole round: " + std::string(m[1]) +
                     " s of play at 540x960, seed 1");
    } else if (cap > 0) {
      state.SetLabel("the first " + std::to_string(cap) +
                     " s of the bot's round at 540x960, seed 1");
    } else {
      state.SkipWithError("the bot's round did not end");
      return;
    }
  }
}

// Frames a second from the first frame to the last of 20 s of the bot's play at 1/60 s steps, in
// a 1080x1920 window: start-up, timed apart by its line after the first frame, is left out. Beside
// each run, the bare SDL2 program's loop at the same size and frame count: clear, one copy of a
// picture the window's size, present. The order alternates; the figures are the medians.
constexpr int kFrameRateRuns = 3;

// Frames a second after the first, or nullopt (with the reason in `failure`).
std::optional<double> FramesPerSecond(const Outcome& o, double totalMs, int frames,
                                      std::string& failure) {
  if (!o.failure.empty() || !o.markerMs) {
    failure = o.failure.empty() ? "no start-up line printed" : o.failure;
    return std::nullopt;
  }
  return (frames - 1) / ((totalMs - *o.markerMs) / 1000);
}

// One run of the bot's play at 1/60 s steps in a 1080x1920 window (or, `bare`, of the bare SDL2
// loop) for `frames` frames; the milliseconds from its spawn to its exit.
double TimedWindowRun(const std::string& display, bool bare, int frames, Outcome& o) {
  TempDir data;
  const std::vector<std::string> args{
      "--autoplay", "--seed",           "7",          "--fixed-step",
      "--screen",   "1080x1920",        "--frames",   std::to_string(frames),
      "--offline",  "--report-startup", "--data-dir", data.str()};
  const auto started = Clock::now();
  o = bare ? RunAnchor({"loop", "1080", "1920", std::to_string(frames)}, display,
                       std::chrono::seconds(600))
           : Run(args, display, kStartupLine, std::chrono::seconds(600));
  return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

void BM_SoftwareWindowFrameRate(benchmark::State& state) {
  const std::string display = Display::Get().name();
  if (display.empty()) {
    state.SkipWithError(Display::Get().why().c_str());
    return;
  }
  constexpr int kFrames = 1200;
  for (auto _ : state) {
    std::vector<double> game, anchor;
    double peakMb = 0, seconds = 0;
    for (int run = 0; run < kFrameRateRuns; ++run) {
      for (bool bare : {run % 2 != 0, run % 2 == 0}) {
        Outcome o;
        const double totalMs = TimedWindowRun(display, bare, kFrames, o);
        std::string failure;
        auto fps = FramesPerSecond(o, totalMs, kFrames, failure);
        if (!fps) {
          state.SkipWithError(failure.c_str());
          return;
        }
        (bare ? anchor : game).push_back(*fps);
        if (!bare) {
          peakMb = std::max(peakMb, static_cast<double>(o.maxRssKb) / 1024);
          seconds += (kFrames - 1) / *fps;
        }
      }
    }
    state.SetIterationTime(seconds / kFrameRateRuns);
    Spread(state, "frames_per_second", game);
    Spread(state, "anchor_frames_per_second", anchor);
    state.counters["ratio_to_anchor"] = Median(game) / Median(anchor);
    state.counters["peak_rss_mb"] = peakMb;
    state.SetLabel("software renderer, 1080x1920, 1199 frames of the bot's play, seed 7, " +
                   std::to_string(kFrameRateRuns) + " runs beside the bare SDL2 loop");
  }
}

// The same window later in the bot's round, the bowl full: the frames from the 6000th to the
// 7200th, timed as the difference between a run of 7200 frames and one of 6000 (spawn to exit
// each, so start-up and shutdown cancel out), beside the bare SDL2 loop's 1200 frames.
void BM_SoftwareWindowFullBowl(benchmark::State& state) {
  const std::string display = Display::Get().name();
  if (display.empty()) {
    state.SkipWithError(Display::Get().why().c_str());
    return;
  }
  constexpr int kBefore = 6000, kFrames = 1200;
  auto timed = [&](bool bare, int frames, Outcome& o) {
    return TimedWindowRun(display, bare, frames, o);
  };
  for (auto _ : state) {
    std::vector<double> game, anchor;
    double seconds = 0;
    for (int run = 0; run < kFrameRateRuns; ++run) {
      for (bool bare : {run % 2 != 0, run % 2 == 0}) {
        Outcome o;
        std::string failure;
        if (bare) {
          const double totalMs = timed(true, kFrames, o);
          auto fps = FramesPerSecond(o, totalMs, kFrames, failure);
          if (!fps) {
            state.SkipWithError(failure.c_str());
            return;
          }
          anchor.push_back(*fps);
          continue;
        }
        const double shortMs = timed(false, kBefore, o);
        if (!o.failure.empty() || !o.exited) {
          state.SkipWithError(o.failure.empty() ? "the game failed" : o.failure.c_str());
          return;
        }
        const double longMs = timed(false, kBefore + kFrames, o);
        if (!o.failure.empty() || !o.exited || longMs <= shortMs) {
          state.SkipWithError(o.failure.empty() ? "the game failed" : o.failure.c_str());
          return;
        }
        game.push_back(kFrames / ((longMs - shortMs) / 1000));
        seconds += (longMs - shortMs) / 1000;
      }
    }
    state.SetIterationTime(seconds / kFrameRateRuns);
    Spread(state, "frames_per_second", game);
    Spread(state, "anchor_frames_per_second", anchor);
    state.counters["ratio_to_anchor"] = Median(game) / Median(anchor);
    state.SetLabel("software renderer, 1080x1920, the bot's frames 6000 to 7200, seed 7, " +
                   std::to_string(kFrameRateRuns) + " runs beside the bare SDL2 loop");
  }
}

// The bot's three rounds headless, as fast as the frames run: game seconds per wall second, from
// the spawn of the process to its exit. A virtual machine's speed drifts by a tenth or more from
// one run to the next, so the figure is the median of kBotRuns; each run is followed by one with
// the plain Box2D solver (8 velocity and 3 position iterations, nothing more after a deep overlap,
// no limit on the position correction of slow bodies, no rolling resistance), which tells what the
// game's solid-pile solver costs on top of the runtime.
//
// The two sides do not play the same rounds: the solver decides where each fruit ends up, so the
// bot aims, drops and merges otherwise, and its bowl fills otherwise (seed 7: 1 024 s of play and
// 1 459 drops against 1 042 s and 1 485). How full a bowl gets moves a run's speed by a tenth
// either way, whatever the solver. So one more run, with --solver-cost, steps copies of the very
// same world states with both solvers, step by step, and tells what each costs there.
constexpr int kBotRuns = 5;

struct BotRun {
  std::string failure;
  double played = 0;
  double dropped = 0;
  double wall = 0;
  double sameStateRatio = 0; // with --solver-cost: the game's solver over the plain one
};

BotRun RunBot(const std::vector<std::string>& extra) {
  TempDir data;
  std::vector<std::string> args{"--headless", "--autoplay", "--seed",     "7",       "--rounds",
                                "3",          "--offline",  "--data-dir", data.str()};
  args.insert(args.end(), extra.begin(), extra.end());
  BotRun r;
  const auto started = Clock::now();
  Outcome o = Run(args, "", "autoplay summary:", std::chrono::seconds(600));
  r.wall = std::chrono::duration<double>(Clock::now() - started).count();
  r.failure = o.failure;
  std::smatch m;
  static const std::regex summary(
      R"(autoplay summary: .*fruits dropped (\d+), seconds played ([\d.]+))");
  if (r.failure.empty() && !std::regex_search(o.out, m, summary))
    r.failure = "the bot's summary is missing";
  if (r.failure.empty()) {
    r.dropped = std::stod(m[1]);
    r.played = std::stod(m[2]);
  }
  static const std::regex cost(R"(solver cost on the same states: .* ratio ([\d.]+))");
  if (r.failure.empty() && std::regex_search(o.out, m, cost)) r.sameStateRatio = std::stod(m[1]);
  return r;
}

void BM_BotPlaysSeed7ThreeRounds(benchmark::State& state) {
  const std::vector<std::string> plain{
      "--set", "positionIterations=3", "--set", "deepOverlapShare=0",
      "--set", "maxSlowCorrection=0",  "--set", "fruitRollingResistance=0"};
  for (auto _ : state) {
    std::vector<double> game, bare, walls, ratios;
    BotRun gameRun, plainRun;
    for (int i = 0; i < kBotRuns; ++i) {
      for (bool plainSolver : {false, true}) {
        BotRun r = RunBot(plainSolver ? plain : std::vector<std::string>{});
        if (!r.failure.empty()) {
          state.SkipWithError(r.failure.c_str());
          return;
        }
        (plainSolver ? bare : game).push_back(r.played / r.wall);
        (plainSolver ? plainRun : gameRun) = r;
        if (!plainSolver) walls.push_back(r.wall);
      }
      ratios.push_back(bare.back() / game.back());
    }
    const BotRun metered = RunBot({"--solver-cost"});
    if (!metered.failure.empty() || metered.sameStateRatio <= 0) {
      state.SkipWithError(metered.failure.empty() ? "the solver's cost is missing"
                                                  : metered.failure.c_str());
      return;
    }
    state.SetIterationTime(Median(walls));
    state.counters["seconds_played"] = gameRun.played;
    state.counters["fruits_dropped"] = gameRun.dropped;
    state.counters["plain_solver_seconds_played"] = plainRun.played;
    state.counters["plain_solver_fruits_dropped"] = plainRun.dropped;
    state.counters["game_seconds_per_wall_second"] = Median(game);
    state.counters["slowest_game_seconds_per_wall_second"] =
        *std::min_element(game.begin(), game.end());
    state.counters["fastest_game_seconds_per_wall_second"] =
        *std::max_element(game.begin(), game.end());
    Spread(state, "plain_solver_game_seconds_per_wall_second", bare);
    // Each pair's plain speed over its game speed: how much slower the game's solver plays.
    Spread(state, "ratio_to_plain_solver", ratios);
    state.counters["same_state_solver_step_ratio"] = metered.sameStateRatio;
    state.counters["runs"] = kBotRuns;
    char label[200];
    std::snprintf(label, sizeof label,
                  "--headless --autoplay --seed 7 --rounds 3: %.1f s of play, median of %d runs, "
                  "each followed by one with the plain solver (%.1f s of play)",
                  gameRun.played, kBotRuns, plainRun.played);
    state.SetLabel(label);
  }
}

BENCHMARK(BM_StartupHeadless)
    ->Iterations(kStartups)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupWindow)->Iterations(kStartups)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemoryWindowRound)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SoftwareWindowFrameRate)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SoftwareWindowFullBowl)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_BotPlaysSeed7ThreeRounds)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
