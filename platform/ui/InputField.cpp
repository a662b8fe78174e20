/*
 * Keeps the text and focus of one-line inputs. Focus is held twice, as a flag in the field and as
 * one shared handle, and activating a field first ends the edit of the other. Typing and backspace
 * both end in setText, which cuts to the limit, refreshes the labels and then tells the listeners.
 * Limits count UTF-8 characters, not bytes.
 */
#include "platform/ui/InputField.h"

#include <SDL_keycode.h>

#include "platform/engine/GameObject.h"

namespace platform {
namespace {
// The one field that receives typing; a weak handle so a destroyed field reads as none.
Ref<InputField>& FocusedField() {
  static Ref<InputField> field;
  return field;
}

// Bytes after the first of a UTF-8 character look like 10xxxxxx: in "é" (C3 A9) only A9 matches,
// so it counts once.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t CountCharacters(const std::string& s) {
  size_t n = 0;
  for (char c : s)
    if (!IsContinuation(c)) ++n;
  return n;
}

// The longest prefix of `s` with at most `limit` characters.
std::string CutToCharacters(const std::string& s, size_t limit) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!IsContinuation(s[i])) {
      // Byte `i` starts the first character too many, so the cut never splits one: "aéb" cut to 2
      // is 3 bytes.
      if (n == limit) return s.substr(0, i);
      ++n;
    }
  }
  return s;
}
} // namespace

InputField* InputField::Focused() { return FocusedField().get(); }

void InputField::setText(std::string text) {
  if (characterLimit > 0) text = CutToCharacters(text, static_cast<size_t>(characterLimit));
  if (text == text_) return;
  text_ = std::move(text);
  Refresh();
  onValueChanged.Invoke(text_);
}

void InputField::ActivateInputField() {
  if (focused_ || !interactable) return;
  // The other field's onEndEdit listeners run here, before this field takes the focus.
  if (InputField* other = Focused(); other && other != this) other->DeactivateInputField();
  focused_ = true;
  FocusedField() = RefTo(this);
  Refresh();
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  // Cleared before onEndEdit is invoked, so a listener that deactivates the field again returns at
  // once.
  focused_ = false;
  if (Focused() == this) FocusedField() = {};
  Refresh();
  onEndEdit.Invoke(text_);
}

void InputField::AppendText(const std::string& utf8) {
  std::string typed;
  for (char c : utf8)
    if (c != '\n' && c != '\r') typed += c; // one line only
  if (characterLimit > 0) {
    size_t have = CountCharacters(text_);
    size_t limit = static_cast<size_t>(characterLimit);
    // The test for a full field comes first because `limit - have` is unsigned and would wrap if
    // the limit was lowered below the present length.
    typed = have >= limit ? std::string() : CutToCharacters(typed, limit - have);
  }
  if (!typed.empty()) setText(text_ + typed);
}

void InputField::ProcessKey(int keyCode) {
  if (keyCode == SDLK_BACKSPACE) {
    if (text_.empty()) return;
    std::string shorter = text_;
    while (!shorter.empty() && IsContinuation(shorter.back())) shorter.pop_back();
    if (!shorter.empty()) shorter.pop_back();
    setText(std::move(shorter));
  } else if (keyCode == SDLK_RETURN || keyCode == SDLK_KP_ENTER) {
    DeactivateInputField();
  }
}

void InputField::Start() { Refresh(); }

void InputField::OnPointerClick(PointerEventData&) {
  if (interactable) ActivateInputField();
}

void InputField::OnDisable() { DeactivateInputField(); }

void InputField::Refresh() {
  if (Text* label = textComponent.get()) label->setText(focused_ ? text_ + "|" : text_);
  if (Graphic* hint = placeholder.get()) hint->gameObject().SetActive(text_.empty());
}

} // namespace platform
