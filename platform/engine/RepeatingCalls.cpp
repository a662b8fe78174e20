/*
 * Keeps two lists: methods by owner and name, and the calls due on them. A method must be
 * registered before Schedule accepts its name. Cancelling only marks a call; RunDue erases marked
 * calls once its loop is over, so indices hold while methods run.
 */
#include "platform/engine/RepeatingCalls.h"

#include <stdexcept>

#include "platform/engine/Component.h"
#include "platform/engine/Log.h"

namespace platform {

void RepeatingCalls::Register(Component* owner, const std::string& name,
                              std::function<void()> method) {
  for (auto& m : methods_)
    if (m.owner == owner && m.name == name) {
      // Pending calls look their method up by name when due, so they use the replacement.
      m.fn = std::move(method);
      return;
    }
  methods_.push_back({owner, name, std::move(method)});
}

void RepeatingCalls::Schedule(Component* owner, const std::string& name, double now,
                              float firstDelay, float period) {
  bool known = false;
  for (auto& m : methods_) known = known || (m.owner == owner && m.name == name);
  if (!known) {
    Log::Error("Trying to invoke method " + name + " that is not registered on its component.");
    return;
  }
  calls_.push_back({owner, owner->weak_from_this(), name, now + firstDelay, period});
}

// A null name cancels all calls of the owner.
void RepeatingCalls::Cancel(const Component* owner, const std::string* name) {
  for (auto& c : calls_)
    if (c.owner == owner && (!name || c.name == *name)) c.cancelled = true;
}

bool RepeatingCalls::IsScheduled(const Component* owner, const std::string& name) const {
  for (auto& c : calls_)
    if (!c.cancelled && c.owner == owner && c.name == name) return true;
  return false;
}

void RepeatingCalls::Forget(const Component* owner) {
  Cancel(owner, nullptr);
  std::erase_if(methods_, [&](const Method& m) { return m.owner == owner; });
}

void RepeatingCalls::RunDue(double now) {
  // Calls added by a running method wait for the next pass. Indexing is needed because adding one
  // may reallocate the list.
  const size_t n = calls_.size();
  for (size_t i = 0; i < n; ++i) {
    if (calls_[i].cancelled) continue;
    // The weak pointer is tested first, as owner may dangle once it has expired.
    if (calls_[i].life.expired() || calls_[i].owner->IsDestroyed()) {
      calls_[i].cancelled = true;
      continue;
    }
    if (now + 1e-9 < calls_[i].next) continue;
    // The call stays due while its object is inactive and runs in the first pass after
    // reactivation.
    if (!calls_[i].owner->gameObject().activeInHierarchy()) continue;
    Component* owner = calls_[i].owner;
    std::string name = calls_[i].name;
    if (calls_[i].period < 0) {
      calls_[i].cancelled = true;
    } else {
      calls_[i].next += calls_[i].period;
      // With period 1, next 5 and now 8.5, next becomes 6, which is past, so it is set to 9.5.
      if (calls_[i].next < now) calls_[i].next = now + calls_[i].period; // no burst after a stall
    }
    for (auto& m : methods_) {
      if (m.owner != owner || m.name != name) continue;
      // The copy survives if the method changes methods_ while running; the break below then
      // avoids the possibly invalid iterator.
      auto fn = m.fn;
      try {
        fn();
      } catch (const std::exception& e) {
        Log::Error("Exception in " + name + ": " + e.what());
      }
      break;
    }
  }
  std::erase_if(calls_, [](const Call& c) { return c.cancelled; });
}

} // namespace platform
