/*
 * Gathers pointer, text and key input in three separate lists, each in arrival order; the order
 * between kinds is not kept.
 */
#include "platform/engine/InputQueue.h"

#include <utility>

namespace platform {

InputQueue& InputQueue::Instance() {
  static InputQueue queue;
  return queue;
}
void InputQueue::PushPointer(PointerInput::Kind kind, Vector2 position, int pointerId) {
  pointers_.push_back({kind, pointerId, position});
}
void InputQueue::PushText(const std::string& utf8) { text_.push_back(utf8); }
void InputQueue::PushKey(int keyCode) { keys_.push_back(keyCode); }
// The exchange moves the list out and leaves an empty one, so each event is handed over once.
std::vector<PointerInput> InputQueue::TakePointers() { return std::exchange(pointers_, {}); }
std::vector<std::string> InputQueue::TakeText() { return std::exchange(text_, {}); }
std::vector<int> InputQueue::TakeKeys() { return std::exchange(keys_, {}); }
void InputQueue::Clear() {
  pointers_.clear();
  text_.clear();
  keys_.clear();
}

} // namespace platform
