/*
 * Runs a kit on an engine that the kit owns, one frame per host Tick or on a dedicated thread.
 * OwnEngine holds the engine, the kit's objects and the frame clock; the host-driven runner calls
 * it directly, while the threaded one turns calls into numbered queue entries that Main takes in
 * order. Callers and Main share the queue, counters and flags under mutex_ and wait on changed_.
 * Both runners finish the set-up before their constructor returns, and both shut down in one
 * order: flush, tear the engine down, run the restore callback.
 */
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "Tulvex/Kit/KitRunner.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/NetModule.h"

namespace tulvex {
namespace {

using Clock = std::chrono::steady_clock;

// An engine with the network module and the kit's objects, and nothing else.
class OwnEngine {
public:
  void SetUp(const Options& options, bool ownThread) {
    engine_.emplace();
    engine_->AddModule<platform::NetModule>();
    // Retries and time-outs count in the wall clock's seconds, as in a window.
    engine_->simulatedRealtime = false;
    objects_ = KitObjects::Create();
    if (options.startStatistics)
      objects_.InitStatistics(LogLevelOf(options),
                              options.criticalFps.value_or(ownThread ? 0 : 30));
    // Taken last, so that the first frame's delta leaves out the time the set-up took.
    last_ = Clock::now();
  }

  // The delta is measured, so frames at uneven intervals, such as those of FlushByFrames, still
  // add up to real time.
  void Frame() {
    const Clock::time_point now = Clock::now();
    const float delta = std::chrono::duration<float>(now - last_).count();
    last_ = now;
    engine_->Frame(delta);
  }

  // Without a sender this is false, so a flush then lasts until its timeout.
  bool Idle() const {
    GameEventSender* sender = objects_.Sender();
    return sender && sender->NothingWaiting();
  }

  void SendWaitingNow() {
    if (GameEventSender* sender = objects_.Sender()) sender->SendWaitingNow();
  }

  // Frames, 200 a second, until nothing waits or the time is up.
  bool FlushByFrames(std::chrono::milliseconds timeout) {
    SendWaitingNow();
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
      // Checked before the deadline: with a timeout of 0, what waits is still sent and looked at
      // once, but no frame runs.
      if (Idle()) return true;
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      Frame();
    }
  }

  void Pause(bool paused) { engine_->RaisePause(paused); }

  // The sender and the graph write what waits on the quit.
  void TearDown() {
    // The engine is empty after an earlier TearDown, or when the set-up failed while making it.
    if (!engine_) return;
    engine_->RaiseQuit();
    engine_.reset();
  }

  std::string InstallationId() const {
    GameEventSender* sender = objects_.Sender();
    // Main calls this outside its try, where an exception leaving the thread would end the
    // process; a runtime_error becomes an empty id instead.
    try {
      return sender ? sender->InstallationId() : std::string();
    } catch (const std::runtime_error&) {
      return {};
    }
  }

  KitObjects& objects() { return objects_; }

private:
  std::optional<platform::Engine> engine_;
  KitObjects objects_;
  Clock::time_point last_;
};

class HostCallsKitRunner final : public KitRunner {
public:
  HostCallsKitRunner(const Options& options, std::function<void()> restore)
      : KitRunner(options.appId), restore_(std::move(restore)) {
    own_.SetUp(options, false);
  }
  ~HostCallsKitRunner() override { Shutdown(std::chrono::milliseconds(0)); }

  void Run(std::function<void(KitObjects&)> call) override {
    if (running()) call(own_.objects());
  }
  bool Flush(std::chrono::milliseconds timeout) override {
    return running() && own_.FlushByFrames(timeout);
  }
  void Pause(bool paused) override {
    if (running()) own_.Pause(paused);
  }
  void Tick() override {
    if (running()) own_.Frame();
  }
  void Shutdown(std::chrono::milliseconds flushTimeout) override {
    if (!running()) return;
    own_.FlushByFrames(flushTimeout);
    // Cleared after the flush but before the engine goes, so that a later Run, Tick or Pause, and
    // the destructor's Shutdown, return at once.
    running_ = false;
    own_.TearDown();
    if (restore_) restore_();
  }
  std::string installationId() const override { return own_.InstallationId(); }

private:
  OwnEngine own_;
  std::function<void()> restore_;
};

// Calls from any thread wait in a queue that the kit's thread empties at the start of each frame.
class OwnThreadKitRunner final : public KitRunner {
public:
  static constexpr std::chrono::microseconds kFrame{16667};

  OwnThreadKitRunner(const Options& options, std::function<void()> restore)
      : KitRunner(options.appId), restore_(std::move(restore)) {
    // Started in the body because Main uses members declared after thread_, which are initialised
    // by now. The lambda keeps its own copy of the options.
    thread_ = std::thread([this, options] { Main(options); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return setUp_; });
    if (!setUpError_.empty()) {
      lock.unlock();
      // A throwing constructor skips the destructor, and destroying a joinable std::thread ends
      // the process, so the thread is joined here.
      thread_.join();
      running_ = false;
      if (restore_) restore_();
      throw std::runtime_error(setUpError_);
    }
  }
  ~OwnThreadKitRunner() override { Shutdown(std::chrono::milliseconds(0)); }

  void Run(std::function<void(KitObjects&)> call) override { Enqueue(std::move(call)); }

  bool Flush(std::chrono::milliseconds timeout) override {
    const uint64_t ticket = Enqueue([this](KitObjects&) { own_.SendWaitingNow(); });
    if (!ticket) return false;
    std::unique_lock lock(mutex_);
    // Both conditions are needed: with ticket 7, an idle_ left by the frame that finished ticket 6
    // says nothing about this flush. Main writes done_ and idle_ under one lock, so they describe
    // the same frame. A stop also ends the wait, and the result is then false.
    return changed_.wait_for(lock, timeout, [&] {
      return stopped_ || (done_ >= ticket && idle_);
    }) && !stopped_;
  }

  void Pause(bool paused) override {
    Enqueue([this, paused](KitObjects&) { own_.Pause(paused); });
  }

  void Shutdown(std::chrono::milliseconds flushTimeout) override {
    // The exchange lets one caller through, so the join and the restore happen once.
    if (!running_.exchange(false)) return;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      flushTimeout_ = flushTimeout;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (restore_) restore_();
  }

  std::string installationId() const override {
    std::lock_guard lock(mutex_);
    return installationId_;
  }

private:
  // The ticket of the call, counted from 1; 0 when the kit is stopped.
  uint64_t Enqueue(std::function<void(KitObjects&)> call) {
    std::lock_guard lock(mutex_);
    // Refusing under the same lock that sets stop_ means that no call enters the queue after
    // Main's last swap.
    if (stop_ || stopped_) return 0;
    queue_.push_back({++queued_, std::move(call)});
    return queued_;
  }

  void Main(const Options& options) {
    try {
      own_.SetUp(options, true);
    } catch (const std::exception& e) {
      own_.TearDown();
      std::lock_guard lock(mutex_);
      setUpError_ = std::string("[Tulvex] the kit could not start: ") + e.what();
      setUp_ = true;
      changed_.notify_all();
      return;
    }
    {
      std::lock_guard lock(mutex_);
      installationId_ = own_.InstallationId();
      setUp_ = true;
    }
    changed_.notify_all();
    Clock::time_point next = Clock::now();
    for (;;) {
      std::deque<Call> calls;
      std::chrono::milliseconds flushTimeout{0};
      bool stop;
      {
        std::lock_guard lock(mutex_);
        // The queue and stop_ are read under one lock, so calls accepted before the stop still
        // run, ahead of the final flush. They run unlocked, and callers can go on queueing
        // meanwhile.
        calls.swap(queue_);
        stop = stop_;
        flushTimeout = flushTimeout_;
      }
      uint64_t last = 0;
      for (Call& call : calls) {
        try {
          call.run(own_.objects());
        } catch (const std::exception& e) {
          // No caller waits for it: said as the engine says a hook's error.
          platform::Log::Error(std::string("[Tulvex] ") + e.what());
        }
        // A call that threw counts as done too, or a Flush behind it would wait in vain.
        last = call.ticket;
      }
      if (stop) {
        own_.FlushByFrames(flushTimeout);
        break;
      }
      own_.Frame();
      {
        std::lock_guard lock(mutex_);
        // A frame without calls keeps the earlier done_, since 0 is no ticket.
        if (last) done_ = last;
        idle_ = own_.Idle();
      }
      changed_.notify_all();
      next += kFrame;
      const Clock::time_point now = Clock::now();
      if (next < now) next = now; // a long frame is not caught up with a burst
      std::unique_lock lock(mutex_);
      // Enqueue does not notify, so a call queued during this sleep normally waits until `next`;
      // one queued during the frame ends the wait at once.
      changed_.wait_until(lock, next, [this] { return stop_ || !queue_.empty(); });
    }
    own_.TearDown();
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

  struct Call {
    uint64_t ticket;
    std::function<void(KitObjects&)> run;
  };

  OwnEngine own_; // used on the kit's thread only
  std::function<void()> restore_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Call> queue_;
  uint64_t queued_ = 0;
  uint64_t done_ = 0;
  bool idle_ = false;
  bool setUp_ = false;
  std::string setUpError_;
  std::string installationId_;
  // stop_ is the request made by Shutdown; stopped_ is Main's answer once the engine is gone.
  bool stop_ = false;
  bool stopped_ = false;
  std::chrono::milliseconds flushTimeout_{0};
};

} // namespace

std::shared_ptr<KitRunner> MakeOwnEngineKitRunner(const Options& options, bool ownThread,
                                                  std::function<void()> restore) {
  if (ownThread) return std::make_shared<OwnThreadKitRunner>(options, std::move(restore));
  return std::make_shared<HostCallsKitRunner>(options, std::move(restore));
}

} // namespace tulvex
