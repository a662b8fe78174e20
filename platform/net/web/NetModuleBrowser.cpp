// The NetModule in the browser, built instead of NetModule.cpp and CurlMulti.cpp.
#include <stdexcept>

#include "platform/engine/Engine.h"
#include "platform/net/NetModule.h"
#include "platform/net/web/FetchSet.h"

namespace platform {

NetModule::NetModule() : multi_(std::make_shared<CurlMulti>()) {}
NetModule::~NetModule() = default;

// The browser moves the transfers along by itself.
void NetModule::BeginFrame() {}

size_t NetModule::activeCount() const { return multi_->active.size(); }

std::shared_ptr<CurlMulti> NetModule::MultiOfRunningEngine() {
  Engine* engine = Engine::TryCurrent();
  NetModule* module = engine ? engine->GetModule<NetModule>() : nullptr;
  if (!module) throw std::runtime_error("Web requests need a running engine with a NetModule");
  return module->multi_;
}

} // namespace platform
