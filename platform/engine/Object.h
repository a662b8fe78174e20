#pragma once

#include <memory>

namespace platform {

// Base of everything that lives in a scene and can be destroyed; weak handles test IsDestroyed.
class Object : public std::enable_shared_from_this<Object> {
public:
  virtual ~Object() = default;
  bool IsDestroyed() const { return destroyed_; }

protected:
  friend class Engine;
  friend class GameObject;
  bool destroyed_ = false;
  bool destroyPending_ = false;
};

} // namespace platform
