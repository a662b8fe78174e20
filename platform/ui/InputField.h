#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/IPointerClickHandler.h"
#include "platform/ui/Text.h"
#include "platform/ui/UIEvent.h"

namespace platform {

// A one-line text input. A tap focuses it; while focused, typed text is appended, backspace
// removes the last character and return ends the edit, as does a press anywhere else. The text
// shows in `textComponent` (with a caret while focused), `placeholder` only while it is empty.
class InputField : public Component, public IPointerClickHandler {
public:
  Ref<Text> textComponent;
  Ref<Graphic> placeholder;
  bool interactable = true;
  int characterLimit = 0; // in characters; 0 is no limit
  UIEvent<std::string> onValueChanged;
  UIEvent<std::string> onEndEdit;

  const std::string& text() const { return text_; }
  // Sets the text (cut to the limit); listeners of onValueChanged hear of a change.
  void setText(std::string text);

  bool isFocused() const { return focused_; }
  // The field that receives typing now, if any.
  static InputField* Focused();
  void ActivateInputField();
  void DeactivateInputField();

  // Fed by the UI module while focused.
  void AppendText(const std::string& utf8);
  void ProcessKey(int keyCode);

  void Start() override;
  void OnPointerClick(PointerEventData& eventData) override;
  void OnDisable() override;

private:
  void Refresh();
  std::string text_;
  bool focused_ = false;
};

} // namespace platform
