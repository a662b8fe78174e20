/*
 * Declares a timer list driven by its caller: nothing runs until RunDue is given the current time,
 * which must come from the same clock as the time given to Schedule.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Component;
class Object;

// Calls a component's method by its registered name after a delay, then every period.
class RepeatingCalls {
public:
  void Register(Component* owner, const std::string& name, std::function<void()> method);
  void Schedule(Component* owner, const std::string& name, double now, float firstDelay,
                float period);
  void Cancel(const Component* owner, const std::string* name);
  bool IsScheduled(const Component* owner, const std::string& name) const;
  void RunDue(double now);
  // Drops the owner's methods as well as its calls.
  void Forget(const Component* owner);

private:
  struct Method {
    Component* owner;
    std::string name;
    std::function<void()> fn;
  };
  struct Call {
    Component* owner;
    // Tells whether the raw owner pointer may still be dereferenced.
    std::weak_ptr<Object> life;
    std::string name;
    double next;
    float period; // negative: once
    bool cancelled = false;
  };
  std::vector<Method> methods_;
  std::vector<Call> calls_;
};

} // namespace platform
