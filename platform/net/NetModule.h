#pragma once

#include <memory>

#include "platform/engine/EngineModule.h"

namespace platform {

class CurlMulti;

// Runs the web requests of the engine: one libcurl multi handle, moved on at the start of every
// frame without waiting, so that a task sees its request done on the frame it completes.
class NetModule : public EngineModule {
public:
  NetModule();
  ~NetModule() override;

  void BeginFrame() override;
  // Number of transfers still running.
  size_t activeCount() const;

  // The multi handle of the running engine's NetModule; fails when the engine has none.
  static std::shared_ptr<CurlMulti> MultiOfRunningEngine();

private:
  // Shared with the requests, which may outlive the module at shutdown.
  std::shared_ptr<CurlMulti> multi_;
};

} // namespace platform
