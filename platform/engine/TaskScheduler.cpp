/*
 * Runs coroutines on behalf of components. Start takes over the coroutine frame and runs it to its
 * first suspension; awaiters record through SuspendCurrent what the task waits for, and ResumeDue
 * resumes those whose wait is over. A task that returns or throws goes through Finish, which wakes
 * its waiters, while a stopped one goes through Kill. Ended tasks stay listed until Compact, so
 * indices and references hold while tasks start or stop one another.
 */
#include "platform/engine/TaskScheduler.h"

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"

namespace platform {

bool TaskHandle::IsRunning() const {
  Engine* e = Engine::TryCurrent();
  return e && id != 0 && e->tasks().IsRunning(id);
}

void TaskHandle::await_suspend(Task::Handle h) const {
  SuspendCurrent(h, WaitKind::OtherTask, 0, {}, id);
}

void SuspendCurrent(Task::Handle h, WaitKind kind, double seconds, std::function<bool()> condition,
                    uint64_t other) {
  // Start sets this pointer before the first resume, so it is there at any await inside a started
  // task.
  TaskState* s = h.promise().state;
  s->wait = kind;
  s->suspendFrame = Time::frameCount();
  s->condition = std::move(condition);
  s->otherTask = other;
  if (kind == WaitKind::ScaledSeconds) s->until = Time::time() + seconds;
  if (kind == WaitKind::RealSeconds) s->until = Time::realtimeSinceStartup() + seconds;
  if (kind == WaitKind::OtherTask) Engine::Current().tasks().AddWaiter(other, s->id);
}

TaskScheduler::~TaskScheduler() {
  for (auto& t : tasks_)
    if (t->handle) t->handle.destroy();
}

TaskHandle TaskScheduler::Start(Task task, Component* owner) {
  auto h = task.Release();
  if (!h) return {};
  // The frame is destroyed before any of its body runs, and the empty handle returned reads as
  // ended.
  if (owner && !owner->gameObject().activeInHierarchy()) {
    h.destroy();
    Log::Error("Coroutine couldn't be started because the game object '" +
               owner->gameObject().name + "' is inactive");
    return {};
  }
  auto state = std::make_unique<TaskState>();
  state->id = nextId_++;
  state->handle = h;
  state->owner = owner;
  if (owner) state->ownerLife = owner->weak_from_this();
  h.promise().state = state.get();
  // The state is on the heap, so this reference holds even if the first step starts more tasks and
  // the list grows.
  TaskState& t = *state;
  byId_[t.id] = state.get();
  tasks_.push_back(std::move(state));
  uint64_t id = t.id;
  Resume(t); // the first step runs at once
  return TaskHandle{id};
}

bool TaskScheduler::IsRunning(uint64_t id) const {
  auto it = byId_.find(id);
  return it != byId_.end() && !it->second->done;
}

void TaskScheduler::Stop(TaskHandle handle) {
  auto it = byId_.find(handle.id);
  if (it == byId_.end() || it->second->done) return; // an ended task: nothing to do
  Kill(*it->second);
}

void TaskScheduler::StopAllOf(const Component* owner) {
  for (size_t i = 0; i < tasks_.size(); ++i)
    if (tasks_[i]->owner == owner && !tasks_[i]->done) Kill(*tasks_[i]);
}

bool TaskScheduler::OwnerGone(const TaskState& t) const {
  if (!t.owner) return false;
  if (t.ownerLife.expired() || t.owner->IsDestroyed()) return true;
  // An inactive object counts as gone: its tasks are ended rather than paused, and reactivating it
  // does not bring them back.
  return !t.owner->gameObject().activeInHierarchy() || t.owner->gameObject().IsDestroyed();
}

void TaskScheduler::Resume(TaskState& t) {
  // A frame must not be destroyed while it executes. With this flag set, Kill only marks the task
  // done, and the frame is destroyed below once resume returns.
  t.running = true;
  t.wait = WaitKind::None;
  t.handle.resume();
  t.running = false;
  auto& promise = t.handle.promise();
  if (promise.error) {
    try {
      std::rethrow_exception(promise.error);
    } catch (const std::exception& e) {
      Log::Error(std::string("Exception in a task: ") + e.what());
    } catch (...) {
      Log::Error("Exception in a task: unknown error");
    }
    promise.error = nullptr;
    Finish(t);
    return;
  }
  if (t.done) { // stopped while it ran
    t.handle.destroy();
    t.handle = {};
    return;
  }
  if (t.handle.done()) Finish(t);
}

void TaskScheduler::Finish(TaskState& t) {
  t.done = true;
  dirty_ = true;
  if (t.handle && !t.running) {
    t.handle.destroy();
    t.handle = {};
  }
  // Whoever waited for this task goes on in the same frame.
  auto range = waiters_.equal_range(t.id);
  // The ids are copied because a resumed waiter may register new waits. Each is looked up again,
  // since an earlier waiter may have stopped a later one or it may now wait for something else.
  std::vector<uint64_t> ids;
  for (auto it = range.first; it != range.second; ++it) ids.push_back(it->second);
  waiters_.erase(t.id);
  for (uint64_t id : ids) {
    auto w = byId_.find(id);
    if (w == byId_.end()) continue;
    TaskState& waiter = *w->second;
    if (waiter.done || waiter.wait != WaitKind::OtherTask || waiter.otherTask != t.id) continue;
    if (OwnerGone(waiter)) {
      Kill(waiter);
      continue;
    }
    Resume(waiter);
  }
}

// Does not wake waiters itself; ResumeDue lets them go on when it finds this task no longer
// running.
void TaskScheduler::Kill(TaskState& t) {
  if (t.done) return;
  t.done = true;
  dirty_ = true;
  if (!t.running && t.handle) {
    t.handle.destroy(); // runs the task's destructors: requests are released here
    t.handle = {};
  }
}

void TaskScheduler::ResumeDue(long frame, double scaledTime, double realTime) {
  frame_ = frame;
  scaledTime_ = scaledTime;
  realTime_ = realTime;
  // Tasks started during this pass already ran their first step and are not visited until the next
  // one.
  const size_t n = tasks_.size();
  for (size_t i = 0; i < n; ++i) {
    TaskState& t = *tasks_[i];
    if (t.done || t.running) continue;
    if (OwnerGone(t)) {
      Kill(t);
      continue;
    }
    if (t.suspendFrame >= frame) continue; // suspended during this frame: not before the next
    bool ready = false;
    switch (t.wait) {
    case WaitKind::Frame:
      ready = true;
      break;
    case WaitKind::ScaledSeconds:
      // The small tolerance keeps rounding in the summed times from costing an extra frame.
      ready = scaledTime + 1e-9 >= t.until;
      break;
    case WaitKind::RealSeconds:
      ready = realTime + 1e-9 >= t.until;
      break;
    case WaitKind::Condition: {
      try {
        // An empty condition counts as met; one that throws a standard exception ends its own task
        // and the pass goes on.
        ready = !t.condition || t.condition();
      } catch (const std::exception& e) {
        Log::Error(std::string("Exception in a task's wait condition: ") + e.what());
        Kill(t);
        continue;
      }
      break;
    }
    case WaitKind::OtherTask:
      // Covers tasks that were stopped, as those that finished have already woken their waiters.
      ready = !IsRunning(t.otherTask);
      break;
    case WaitKind::None:
      ready = false;
      break;
    }
    if (ready) Resume(t);
  }
  Compact();
}

void TaskScheduler::Compact() {
  if (!dirty_) return;
  dirty_ = false;
  size_t out = 0;
  for (size_t i = 0; i < tasks_.size(); ++i) {
    // A task marked done while still executing is kept, because Resume still needs its state.
    if (tasks_[i]->done && !tasks_[i]->running) {
      if (tasks_[i]->handle) tasks_[i]->handle.destroy();
      byId_.erase(tasks_[i]->id);
      continue;
    }
    // Survivors move down in start order: if B is done, A B C becomes A C and out ends at 2.
    tasks_[out++] = std::move(tasks_[i]);
  }
  tasks_.resize(out);
}

} // namespace platform
