/*
 * Turns repeated success and failure reports into log lines only when the state flips; the first
 * success without a failure stays silent.
 */
#include "platform/engine/FaultNotice.h"

#include "platform/engine/Log.h"

namespace platform {

bool FaultNotice::Failed(std::string_view what) {
  if (failing_) return false;
  failing_ = true;
  Log::Warning(what);
  return true;
}

bool FaultNotice::Passed(std::string_view what) {
  if (!failing_) return false;
  failing_ = false;
  Log::Info(what);
  return true;
}

} // namespace platform
