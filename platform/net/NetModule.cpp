/*
 * Moves the engine's web transfers on once a frame through a CurlMulti that requests obtain from
 * MultiOfRunningEngine and share.
 */
#include "platform/net/NetModule.h"

#include <stdexcept>

#include "platform/engine/Engine.h"
#include "platform/net/CurlMulti.h"

namespace platform {

NetModule::NetModule() : multi_(std::make_shared<CurlMulti>()) {}
NetModule::~NetModule() = default;

void NetModule::BeginFrame() { multi_->Perform(); }

size_t NetModule::activeCount() const { return multi_->activeCount(); }

std::shared_ptr<CurlMulti> NetModule::MultiOfRunningEngine() {
  Engine* engine = Engine::TryCurrent();
  NetModule* module = engine ? engine->GetModule<NetModule>() : nullptr;
  // Having no current engine and having one without this module end in the same error.
  if (!module) throw std::runtime_error("Web requests need a running engine with a NetModule");
  return module->multi_;
}

} // namespace platform
