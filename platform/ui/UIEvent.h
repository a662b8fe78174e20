#pragma once

#include <functional>
#include <vector>

namespace platform {

// A list of listeners called in the order they were added (a button's onClick, for instance).
template <class... Args> class UIEvent {
public:
  using Listener = std::function<void(Args...)>;

  void AddListener(Listener listener) {
    if (listener) listeners_.push_back(std::move(listener));
  }
  void RemoveAllListeners() { listeners_.clear(); }
  size_t listenerCount() const { return listeners_.size(); }
  void Invoke(Args... args) {
    // A listener may add or remove listeners; this call goes to those present when it began.
    auto snapshot = listeners_;
    for (auto& l : snapshot) l(args...);
  }

private:
  std::vector<Listener> listeners_;
};

} // namespace platform
