#pragma once

#include <string>
#include <vector>

#include "platform/engine/Vector.h"

namespace platform {

// Raw input of the frame, in screen pixels with the origin at the bottom-left corner. The window
// fills it from the operating system's events (mouse and touch alike); tests fill it by hand. The
// UI's event system drains it once a frame.
struct PointerInput {
  enum class Kind { Down, Move, Up };
  Kind kind;
  int pointerId = 0;
  Vector2 position;
};

class InputQueue {
public:
  static InputQueue& Instance();
  void PushPointer(PointerInput::Kind kind, Vector2 position, int pointerId = 0);
  void PushText(const std::string& utf8);
  void PushKey(int keyCode); // SDL key codes: backspace, return
  std::vector<PointerInput> TakePointers();
  // What waits to be taken, for a recording of the run.
  const std::vector<PointerInput>& pointers() const { return pointers_; }
  const std::vector<std::string>& text() const { return text_; }
  const std::vector<int>& keys() const { return keys_; }
  std::vector<std::string> TakeText();
  std::vector<int> TakeKeys();
  void Clear();

private:
  std::vector<PointerInput> pointers_;
  std::vector<std::string> text_;
  std::vector<int> keys_;
};

} // namespace platform
