#pragma once

#include <atomic>
#include <memory>

namespace platform {

// Base of everything that lives in a scene and can be destroyed; weak handles test IsDestroyed.
class Object : public std::enable_shared_from_this<Object> {
public:
  virtual ~Object() = default;
  bool IsDestroyed() const { return destroyed_; }
  // Unique among the objects of this process, never reused: traces and logs name objects by it.
  long long GetInstanceID() const { return instanceId_; }

protected:
  friend class Engine;
  friend class GameObject;
  bool destroyed_ = false;
  bool destroyPending_ = false;

private:
  static long long NextInstanceId() {
    static std::atomic<long long> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
  }
  long long instanceId_ = NextInstanceId();
};

} // namespace platform
