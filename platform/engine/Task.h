#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace platform {

class Component;
class Object;
struct TaskState;

// A resumable task: a C++20 coroutine that the engine resumes between frames.
class Task {
public:
  struct promise_type {
    TaskState* state = nullptr;
    std::exception_ptr error;
    Task get_return_object() {
      return Task(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : handle_(h) {}
  Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (handle_) handle_.destroy();
  }
  Handle Release() { return std::exchange(handle_, {}); }
  explicit operator bool() const { return static_cast<bool>(handle_); }

private:
  Handle handle_;
};

// Identifies a started task; stays valid (and reads as ended) after the task is gone.
struct TaskHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const TaskHandle&) const = default;
  bool IsRunning() const;
  // Awaiting a handle waits for that task to end.
  bool await_ready() const noexcept { return !IsRunning(); }
  void await_suspend(Task::Handle h) const;
  void await_resume() const noexcept {}
};

enum class WaitKind { None, Frame, ScaledSeconds, RealSeconds, Condition, OtherTask };

struct TaskState {
  uint64_t id = 0;
  Task::Handle handle;
  Component* owner = nullptr;
  std::weak_ptr<Object> ownerLife;
  WaitKind wait = WaitKind::None;
  long suspendFrame = 0;
  double until = 0;
  std::function<bool()> condition;
  uint64_t otherTask = 0;
  bool running = false;
  bool done = false;
};

void SuspendCurrent(Task::Handle h, WaitKind kind, double seconds = 0,
                    std::function<bool()> condition = {}, uint64_t other = 0);

// Waits the given seconds of scaled game time (stands still while the time scale is 0).
struct WaitForSeconds {
  float seconds = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const { SuspendCurrent(h, WaitKind::ScaledSeconds, seconds); }
  void await_resume() const noexcept {}
};

// Waits the given seconds of real time, whatever the time scale.
struct WaitForSecondsRealtime {
  float seconds = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const { SuspendCurrent(h, WaitKind::RealSeconds, seconds); }
  void await_resume() const noexcept {}
};

// Waits until the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) const { SuspendCurrent(h, WaitKind::Frame); }
  void await_resume() const noexcept {}
};

// Waits until a condition holds; checked once a frame. Web requests await through this.
struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const { return false; }
  void await_suspend(Task::Handle h) const { SuspendCurrent(h, WaitKind::Condition, 0, condition); }
  void await_resume() const noexcept {}
};

} // namespace platform
