// The physics pile on the JavaScript engines (bench/peers: matter-js, planck.js with the bare
// Box2D run's bullet rule and without bullets) interleaved with bare Box2D in one run: each
// repetition runs bare Box2D's two windows here and every peer once in a Node.js process of its
// own, the order turning, so that each ratio is to a bare Box2D figure taken at the same moment.
// The peers' packages are installed by bench/peers/run.sh --install (bench/run.sh does it).
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bench/BarePile.h"
#include "bench/PileScenario.h"

#ifndef PEERS_DIR
#error "PEERS_DIR must name bench/peers (see bench/CMakeLists.txt)"
#endif

// Times the same pile scenario in bare Box2D and in each JavaScript peer, and reports medians over
// the repetitions. The benchmark finds node once, then in each repetition calls RunBare in this
// process and RunPeer for each entry of Peers(). Both give figures per window, which are collected
// by counter name in one map and reduced at the end. A peer that fails or prints no usable result
// ends the benchmark with an error, so medians come only from repetitions in which every run
// succeeded.
extern char** environ;

namespace {

using namespace pilebench;

// Steps from `from` up to but not including `to`. A peer's JSON names the same window "from-to",
// so changing these numbers means changing what the scripts report too.
struct Window {
  int from, to;
  const char* name; // in the counters' names
};
constexpr Window kWindows[] = {{1200, 1800, "settled"}, {300, 900, "motion"}};

struct Peer {
  const char* key;    // in the counters' names
  // Compared exactly with the "engine" field of the output. It tells the two planck runs apart,
  // which start the same script.
  const char* engine; // as the script names itself
  std::vector<std::string> args;
};

const std::vector<Peer>& Peers() {
  static const std::vector<Peer> peers{
      {"matter", "matter-js", {"pile-matter.js"}},
      {"planck", "planck", {"pile-planck.js"}},
      {"planck_no_bullets", "planck (no bullets)", {"pile-planck.js", "--no-bullets"}},
  };
  return peers;
}

struct WindowFigure {
  double msPerStep = 0;
  double awake = 0;
  double meanY = 0;
};

// Both windows of one fresh bare Box2D world, as PhysicsPileBench's bare run builds it.
std::vector<WindowFigure> RunBare() {
  const PileScenario s;
  const auto drops = s.Drops();
  b2World world(b2Vec2(s.gravity.x, s.gravity.y));
  AddBowl(world, s);
  std::vector<b2Body*> fruits;
  size_t next = 0;
  int step = 0;
  // `step` and `next` live outside the lambda, so each call resumes where the last one stopped. A
  // target already passed does nothing, so windows must be visited in ascending order and must not
  // overlap.
  auto stepTo = [&](int last) {
    for (; step < last; ++step) {
      while (next < drops.size() && drops[next].step == step)
        fruits.push_back(AddFruit(world, s, drops[next++]));
      MarkFastFruitsAsBullets(fruits, s);
      world.Step(s.dt, s.velocityIterations, s.positionIterations);
    }
  };
  // kWindows lists the settled window first, but one world can only run forward: 300 to 900 is
  // timed first, 900 to 1200 runs untimed, then 1200 to 1800 is timed. The indices here must cover
  // each entry of kWindows.
  std::vector<size_t> order{0, 1};
  std::sort(order.begin(), order.end(),
            [](size_t a, size_t b) { return kWindows[a].from < kWindows[b].from; });
  std::vector<WindowFigure> out(std::size(kWindows));
  for (size_t w : order) {
    stepTo(kWindows[w].from);
    const auto t0 = std::chrono::steady_clock::now();
    stepTo(kWindows[w].to);
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    // Stored under the window's index in kWindows, not in the order of running, so the caller can
    // pair bare[w] with kWindows[w].
    WindowFigure& f = out[w];
    f.msPerStep = std::chrono::duration<double, std::milli>(elapsed).count() /
                  (kWindows[w].to - kWindows[w].from);
    // Read after the clock has stopped, so this is the state at the window's end. The last of the
    // 150 fruits drops at step 149 * 6 = 894, so both windows end with all of them in the world.
    for (b2Body* b : fruits) {
      f.meanY += b->GetPosition().y;
      f.awake += b->IsAwake() ? 1 : 0;
    }
    if (!fruits.empty()) f.meanY /= static_cast<double>(fruits.size());
  }
  return out;
}

std::string FindNode() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin";
  // With "/a:/b" (size 5), start goes 0, 3, 6: the last entry has no colon, so end becomes the
  // size and the next start passes it, ending the loop.
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/node";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// One fresh world of the peer, run in bench/peers: its JSON line, or nullopt with the reason.
std::optional<nlohmann::json> RunPeer(const std::string& node, const Peer& peer,
                                      std::string& failure) {
  std::vector<std::string> argv{node};
  argv.insert(argv.end(), peer.args.begin(), peer.args.end());
  argv.insert(argv.end(), {"--repeats", "1"});
  // These pointers point into argv's strings, so they are taken only after the last insert; a
  // later reallocation could leave them dangling.
  std::vector<char*> argp;
  for (auto& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  int fds[2];
  // Close-on-exec keeps both original pipe ends out of node; the copy that dup2 makes as its
  // standard output stays open.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    failure = "cannot make a pipe";
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, PEERS_DIR);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, node.c_str(), &actions, nullptr, argp.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed before reading, or read would never see the end of the
  // output.
  close(fds[1]);
  std::string out;
  if (spawned == 0) {
    char buffer[4096];
    // Drained before waitpid: a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
      out.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  // When the spawn failed, the first test stops the chain, so waitpid is not called without a
  // child.
  if (spawned != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    failure = "node " + peer.args[0] +
              " failed (bench/peers/run.sh --install installs its "
              "packages)";
    return std::nullopt;
  }
  try {
    nlohmann::json line = nlohmann::json::parse(out);
    // Output that is not JSON, or not an object, throws and ends in the failure below, as does
    // another engine's name.
    if (line.value("engine", "") == peer.engine) return line;
  } catch (const std::exception&) {
  }
  failure = "node " + peer.args[0] + " printed no result line for " + peer.engine;
  return std::nullopt;
}

// Takes a copy, so sorting leaves the caller's values in order. An even count averages the middle
// two: 1, 2, 4, 10 gives 3.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_PilePeersBesideBareBox2D(benchmark::State& state) {
  const std::string node = FindNode();
  if (node.empty()) {
    state.SkipWithError("no node in PATH (bench/peers/run.sh --install installs it)");
    return;
  }
  const auto& peers = Peers();
  std::map<std::string, std::vector<double>> figures; // one figure per repetition
  long turn = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    // Bare Box2D and the peers, each starting one place later than in the repetition before.
    const size_t runs = peers.size() + 1;
    std::vector<WindowFigure> bare;
    std::map<std::string, nlohmann::json> lines;
    for (size_t i = 0; i < runs; ++i) {
      // 0 is bare Box2D, 1 to 3 are the peers. With four runs, turn 0 goes 0 1 2 3, turn 1 goes 1
      // 2 3 0, and turn 4 is back to the first order.
      const size_t which = (i + static_cast<size_t>(turn)) % runs;
      if (which == 0) {
        bare = RunBare();
        continue;
      }
      const Peer& peer = peers[which - 1];
      std::string failure;
      auto line = RunPeer(node, peer, failure);
      if (!line) {
        state.SkipWithError(failure.c_str());
        return;
      }
      lines[peer.key] = *line;
    }
    for (size_t w = 0; w < std::size(kWindows); ++w) {
      const std::string window = kWindows[w].name;
      figures["bare_" + window + "_ms_per_step"].push_back(bare[w].msPerStep);
      figures["bare_" + window + "_awake"].push_back(bare[w].awake);
      figures["bare_" + window + "_mean_y"].push_back(bare[w].meanY);
      const std::string key =
          std::to_string(kWindows[w].from) + "-" + std::to_string(kWindows[w].to);
      for (const Peer& peer : peers) {
        // A window absent from the peer's output becomes an empty object, and its figures then
        // read as 0.
        const nlohmann::json f = lines[peer.key]["windows"].value(key, nlohmann::json::object());
        const std::string name = std::string(peer.key) + "_" + window;
        const double ms = f.value("ms_per_step", 0.0);
        figures[name + "_ms_per_step"].push_back(ms);
        // Above 1 means the peer is slower: 3 ms against 0.5 ms per step gives 6.
        figures[name + "_ratio"].push_back(ms / bare[w].msPerStep);
        figures[name + "_awake"].push_back(f.value("awake", 0.0));
        figures[name + "_mean_y"].push_back(f.value("mean_y", 0.0));
      }
    }
    // The whole repetition, with node's start-up and the untimed steps; the counters hold the time
    // per step.
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    ++turn;
  }
  for (auto& [name, values] : figures) {
    state.counters[name] = Median(values);
    // Each ratio was formed within one repetition, so its median need not equal the quotient of
    // the two medians.
    if (name.ends_with("_ratio")) {
      state.counters["min_" + name] = *std::min_element(values.begin(), values.end());
      state.counters["max_" + name] = *std::max_element(values.begin(), values.end());
    }
  }
  state.counters["repetitions"] = static_cast<double>(turn);
  state.SetLabel("medians of " + std::to_string(turn) +
                 " repetitions, each of bare Box2D and every peer once, the order turning");
}
BENCHMARK(BM_PilePeersBesideBareBox2D)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
