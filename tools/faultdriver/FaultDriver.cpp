#include "tools/faultdriver/FaultDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include "Tulvex/GameEvent/Sender/GameEventSender.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "platform/net/NetModule.h"
#include "platform/net/Reachability.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Resources.h"
#include "tools/faultdriver/SentJournal.h"
#include "tools/faultdriver/SequenceCounter.h"
#include "tools/faultdriver/SequenceInterceptor.h"

namespace faultdriver {
namespace {

using platform::NetworkReachability;

// Game seconds without a new event and without a transfer before an empty event file is taken
// as "all delivered": longer than the kit's debounce, so no batch is still waiting in memory.
constexpr double kQuietSeconds = 2.0;
constexpr double kProgressEvery = 5.0;

void Say(const std::string& line) {
  std::fputs(("faultdriver: " + line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

} // namespace

FaultDriver::FaultDriver(DriverOptions options)
    : options_(std::move(options)), started_(Clock::now()), random_(options_.seed) {}

std::string FaultDriver::JournalPath(const std::string& dataDir) {
  return dataDir + "/faultdriver-sent.log";
}
std::string FaultDriver::CounterPath(const std::string& dataDir) {
  return dataDir + "/faultdriver-next-seq";
}

double FaultDriver::RealSeconds() const {
  return std::chrono::duration<double>(Clock::now() - started_).count();
}

void FaultDriver::UpdateReachability(bool draining) {
  const double now = RealSeconds();
  if (draining || options_.offlineMean <= 0) {
    online_ = true;
  } else if (now >= nextFlip_) {
    online_ = !online_;
    const double mean = online_ ? options_.onlineMean : options_.offlineMean;
    nextFlip_ = now + mean * std::uniform_real_distribution<double>(0.5, 1.5)(random_);
  }
  platform::Reachability::SetOverride(online_ ? NetworkReachability::ReachableViaLocalAreaNetwork
                                              : NetworkReachability::NotReachable);
}

size_t FaultDriver::Backlog() {
  // The event file with its journal applied: what a kill now would leave for the next run. A
  // file the kit cannot read either (cut short by a crash of the machine, say) is the kit's to
  // move aside when it starts: until then it counts as no backlog, and the driver does not end on
  // it.
  try {
    return tulvex::GameEventStorage().Load().events.size();
  } catch (const std::exception&) {
    return 0;
  }
}

int FaultDriver::Run() {
  platform::DataFolder::SetPath(options_.dataDir);
  platform::Resources::SetRoot(options_.assetsDir);
  const std::string dataDir = platform::DataFolder::persistentDataPath();

  SequenceCounter counter(CounterPath(dataDir), options_.start);
  int64_t sent = static_cast<int64_t>(SentJournal::Read(JournalPath(dataDir)).size());
  SentJournal journal(JournalPath(dataDir));
  std::vector<int64_t> accepted; // sent during this frame, journaled once it has ended
  Say("run starts with " + std::to_string(sent) + " of " + std::to_string(options_.count) +
      " events sent before, " + std::to_string(Backlog()) + " in the event file");

  // Start online, so that the set-up's event sends what earlier runs left in the file.
  nextFlip_ = options_.onlineMean * std::uniform_real_distribution<double>(0.5, 1.5)(random_);
  UpdateReachability(sent >= options_.count);

  platform::Engine engine;
  // Back-off and time-outs in real seconds, as on a device; game time runs as fast as frames go.
  engine.simulatedRealtime = false;
  platform::NetModule& net = engine.AddModule<platform::NetModule>();
  auto& sender = engine.CreateObject("GameEventSender").AddComponent<tulvex::GameEventSender>();
  auto interceptor = std::make_shared<SequenceInterceptor>();
  sender.AddInterceptor(interceptor);

  const int64_t sentBefore = sent;
  double lastBurst = -options_.burstGap;
  double lastEvent = 0;    // game time
  double lastTransfer = 0; // game time
  double lastPing = 0;     // real time
  double lastProgress = 0; // real time
  bool announcedDrain = false;
  for (;;) {
    const double real = RealSeconds();
    if (real > options_.maxSeconds) {
      Say("time limit: " + std::to_string(sent) + " sent, " + std::to_string(Backlog()) +
          " still in the event file");
      return 3;
    }
    const bool draining = sent >= options_.count;
    UpdateReachability(draining);
    const double game = platform::Time::time();

    // Sending or not, the backlog is looked at once per burst gap: reading the file is not free.
    bool held = draining;
    std::optional<size_t> backlog;
    if (game - lastBurst >= options_.burstGap) {
      lastBurst = game;
      backlog = Backlog();
      const auto allowed =
          static_cast<int64_t>(std::floor(options_.rate * real)) - (sent - sentBefore);
      const int64_t n = std::min<int64_t>({options_.burst, allowed, options_.count - sent});
      held = draining || *backlog >= static_cast<size_t>(options_.backlogLimit);
      if (!held && n > 0) {
        for (int64_t i = 0; i < n; ++i) {
          const int64_t seq = counter.Next();
          interceptor->Arm(seq);
          sender.SendEvent(kEventType, "");
          interceptor->Disarm();
          accepted.push_back(seq);
          ++sent;
        }
        lastEvent = game;
      }
    }

    if (net.activeCount() > 0) lastTransfer = game;
    if (draining && !announcedDrain) {
      Say("all " + std::to_string(options_.count) + " events sent; waiting for delivery");
      announcedDrain = true;
    }
    if (draining && backlog == 0u && net.activeCount() == 0 && game - lastEvent >= kQuietSeconds &&
        game - lastTransfer >= kQuietSeconds) {
      Say("done: every event sent and the event file empty after " + std::to_string(RealSeconds()) +
          " s");
      return 0;
    }
    // The kit sends stored events by itself once the network is back; while the driver holds
    // back, it still gives the kit an unnumbered event now and then, as a game would.
    if (held && backlog > 0u && online_ && net.activeCount() == 0 &&
        real - lastPing >= options_.drainPing) {
      sender.SendEvent(kDrainEventType, "");
      lastPing = real;
      lastEvent = game;
    }
    if (real - lastProgress >= kProgressEvery) {
      Say(std::to_string(sent) + " sent, " + std::to_string(Backlog()) + " in the event file, " +
          (online_ ? "online" : "offline"));
      lastProgress = real;
    }

    engine.Frame(1.0f / 60);
    // The kit makes the frame's events durable at the end of the frame: only now are they its
    // own; a kill before this line leaves their numbers unclaimed.
    for (int64_t seq : accepted) journal.Append(seq);
    accepted.clear();
    if (options_.frameSleepMs > 0)
      std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(options_.frameSleepMs));
  }
}

} // namespace faultdriver
