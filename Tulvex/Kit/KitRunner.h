#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "Tulvex/Kit/KitObjects.h"
#include "Tulvex/Tulvex.h"

namespace tulvex {

// What a started kit runs on: the host's engine, or an engine of its own driven by the host or
// by a thread of its own. The handle's calls come through here.
class KitRunner {
public:
  virtual ~KitRunner() = default;

  // Runs `call` with the kit's objects where the kit's objects live.
  virtual void Run(std::function<void(KitObjects&)> call) = 0;
  virtual bool Flush(std::chrono::milliseconds timeout) = 0;
  virtual void Pause(bool paused) = 0;
  virtual void Tick() {}
  // Once; afterwards every call does nothing.
  virtual void Shutdown(std::chrono::milliseconds flushTimeout) = 0;
  virtual ApplicationGraph* graph() const { return nullptr; }
  virtual std::string installationId() const = 0;

  bool running() const { return running_.load(); }
  const std::string& appId() const { return appId_; }

protected:
  explicit KitRunner(std::string appId) : appId_(std::move(appId)) {}
  std::atomic<bool> running_{true};

private:
  std::string appId_;
};

// The kit on the running platform::Engine (Loop::CurrentEngine).
std::shared_ptr<KitRunner> MakeEngineKitRunner(const Options& options);
// The kit on an engine of its own (Loop::HostCalls, Loop::OwnThread); `restore` puts back the
// process-wide settings the start changed, once the kit has stopped.
std::shared_ptr<KitRunner> MakeOwnEngineKitRunner(const Options& options, bool ownThread,
                                                  std::function<void()> restore);

LogLevel LogLevelOf(const Options& options);

} // namespace tulvex
