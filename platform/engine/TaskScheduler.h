#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Task.h"

namespace platform {

// Runs the resumable tasks of the engine: starts them, resumes those whose wait is over once a
// frame, and ends them with their owner.
class TaskScheduler {
public:
  ~TaskScheduler();
  TaskHandle Start(Task task, Component* owner);
  void Stop(TaskHandle handle);
  void StopAllOf(const Component* owner);
  bool IsRunning(uint64_t id) const;
  // Frame step: resume every task whose wait is over.
  void ResumeDue(long frame, double scaledTime, double realTime);
  size_t Count() const { return tasks_.size(); }
  void AddWaiter(uint64_t awaited, uint64_t waiter) { waiters_.emplace(awaited, waiter); }

private:
  void Resume(TaskState& t);
  void Finish(TaskState& t);
  void Kill(TaskState& t);
  void Compact();
  bool OwnerGone(const TaskState& t) const;

  std::vector<std::unique_ptr<TaskState>> tasks_;
  std::unordered_map<uint64_t, TaskState*> byId_;
  std::unordered_multimap<uint64_t, uint64_t> waiters_; // awaited id -> waiting id
  uint64_t nextId_ = 1;
  long frame_ = 0;
  double scaledTime_ = 0, realTime_ = 0;
  bool dirty_ = false;
};

} // namespace platform
