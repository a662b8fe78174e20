#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace tulvex {

// A subscriber to the frame rate. A std::function cannot be compared, so a handler carries its
// own identity: copies of one handler are the same handler (added twice, it is called twice;
// removing it takes out its latest addition), while two handlers made separately never are,
// even from the same callable.
class FpsEventHandler {
public:
  FpsEventHandler() = default;
  explicit FpsEventHandler(std::function<void(int32_t)> call)
      : call_(std::make_shared<const std::function<void(int32_t)>>(std::move(call))) {}

  void operator()(int32_t fps) const {
    if (call_ && *call_) (*call_)(fps);
  }
  explicit operator bool() const { return call_ && *call_; }
  bool operator==(const FpsEventHandler& other) const { return call_ == other.call_; }

private:
  std::shared_ptr<const std::function<void(int32_t)>> call_;
};

// The frame rate averaged over the last frames, published on every frame.
class FpsManager {
public:
  virtual ~FpsManager() = default;
  virtual void AddFpsEventHandler(const FpsEventHandler& handler) = 0;
  // Removes the latest addition of `handler`; a handler that is not there is ignored.
  virtual void RemoveFpsEventHandler(const FpsEventHandler& handler) = 0;
  virtual int32_t GetFps() const = 0;
};

} // namespace tulvex
