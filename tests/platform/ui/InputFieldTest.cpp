/*
 * Checks how a text field takes focus, edits its text and reports it. The fixture builds a field
 * with a label and a hint, and its listeners collect the change and end-of-edit events in two
 * lists. Tests queue taps, text and keys, and Frame delivers them: a tap is handled before the
 * text, so it decides whether the field gets what was typed in the same frame.
 */
#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <string>
#include <vector>

#include "UiTestScene.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

using namespace platform;
using Kind = PointerInput::Kind;

namespace {

class InputFieldTest : public ::testing::Test {
protected:
  InputFieldTest() {
    auto& canvas = scene.MakeCanvas();
    // Full width and 100 units high at the top edge, y 1820 to 1920, so onField at y 1870 hits its
    // middle and elsewhere at y 500 misses it.
    auto& object = scene.Element(canvas, "field", {0, 1}, {1, 1}, {0, 100}, {0, -50});
    field = &object.AddComponent<InputField>();
    // Built by hand because Element would add an Image, and this object carries a Text.
    auto& label = scene.engine.CreateObject("label");
    label.transform().SetParent(&object);
    RectTransform::Get(label).Stretch();
    field->textComponent = RefTo(&label.AddComponent<Text>());
    auto& hint = scene.Element(object, "hint", {0, 0}, {1, 1}, {0, 0});
    field->placeholder = RefTo<Graphic>(hint.GetComponent<Image>());
    field->onValueChanged.AddListener([this](std::string t) { changes.push_back(t); });
    field->onEndEdit.AddListener([this](std::string t) { ends.push_back(t); });
    scene.Frame();
  }
  void Type(const std::string& text) { InputQueue::Instance().PushText(text); }
  void Key(int code) { InputQueue::Instance().PushKey(code); }
  const std::string& Label() { return field->textComponent->text(); }
  bool HintShown() { return field->placeholder->gameObject().activeSelf(); }

  // Listed before the scene: the field still ends its edit while the scene goes.
  std::vector<std::string> changes, ends;
  uitest::UiScene scene;
  InputField* field = nullptr;
  const Vector2 onField{540, 1870}, elsewhere{540, 500};
};

TEST_F(InputFieldTest, TypingGoesToTheFieldFocusedByATap) {
  Type("ignored"); // nothing is focused yet
  scene.Frame();
  EXPECT_EQ(field->text(), "");
  EXPECT_TRUE(HintShown());

  scene.Tap(onField);
  Type("ab");
  Type("\xC3\xA9"); // é, two bytes
  scene.Frame();
  EXPECT_TRUE(field->isFocused());
  EXPECT_EQ(field->text(), "ab\xC3\xA9");
  // The bar is the caret, which the label shows while the field has focus; text() does not hold
  // it.
  EXPECT_EQ(Label(), "ab\xC3\xA9|");
  EXPECT_FALSE(HintShown());

  // The queue keeps text and keys apart, so their order is only known between frames.
  Key(SDLK_BACKSPACE); // removes the whole character
  scene.Frame();
  Type("c");
  scene.Frame();
  EXPECT_EQ(field->text(), "abc");
  EXPECT_EQ(changes, (std::vector<std::string>{"ab", "ab\xC3\xA9", "ab", "abc"}));

  Key(SDLK_RETURN);
  scene.Frame();
  Type("d"); // after the edit ended
  scene.Frame();
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(field->text(), "abc");
  EXPECT_EQ(Label(), "abc");
  EXPECT_EQ(ends, (std::vector<std::string>{"abc"}));
}

TEST_F(InputFieldTest, APressElsewhereEndsTheEdit) {
  scene.Tap(onField);
  scene.Frame();
  ASSERT_TRUE(field->isFocused());
  scene.Tap(elsewhere);
  // The press elsewhere takes the focus before this text is handled, so the x is dropped. The edit
  // still ends with an event, though the text stayed empty.
  Type("x");
  scene.Frame();
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(ends, (std::vector<std::string>{""}));
}

TEST_F(InputFieldTest, BackspaceOnEmptyTextAndTheCharacterLimit) {
  field->characterLimit = 3;
  scene.Tap(onField);
  Key(SDLK_BACKSPACE);
  scene.Frame();
  Type("12");
  Type("\xE2\x82\xAC\xE2\x82\xAC"); // two euro signs: only one fits
  scene.Frame();
  // The limit counts characters, not bytes: 1, 2 and the first euro sign make three, in five
  // bytes.
  EXPECT_EQ(field->text(), "12\xE2\x82\xAC");
  EXPECT_EQ(changes, (std::vector<std::string>{"12", "12\xE2\x82\xAC"}));

  // Text set by code is cut to the limit too and reports a change, the third.
  field->setText("abcdef");
  EXPECT_EQ(field->text(), "abc");
  field->setText("abc"); // unchanged: no event
  EXPECT_EQ(changes.size(), 3u);
}

TEST_F(InputFieldTest, ANonInteractableFieldTakesNoFocus) {
  field->interactable = false;
  scene.Tap(onField);
  Type("x");
  scene.Frame();
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(field->text(), "");
}

} // namespace
