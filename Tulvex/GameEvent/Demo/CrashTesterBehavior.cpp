/*
 * Counts frames down and throws at zero, setting 500 first because the throw skips the rest of
 * Update.
 */
#include "Tulvex/GameEvent/Demo/CrashTesterBehavior.h"

#include <stdexcept>

namespace tulvex {

void CrashTesterBehavior::Start() { updatesBeforeException = 0; }

void CrashTesterBehavior::Update() {
  if (updatesBeforeException <= 0) {
    updatesBeforeException = 500;
    throw std::runtime_error("test exception please ignore");
  }
  --updatesBeforeException;
}

} // namespace tulvex
