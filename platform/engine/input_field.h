#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/element.h"
#include "platform/engine/event.h"

namespace vesk::engine {

enum class BeginEditReason { UserSelect, KeyboardNext, Programmatic };
enum class EndEditReason { LeftField, Cancel, Done, Next, Programmatic };
enum class ContentType { Standard, DigitsOnly };

// A single-line text field. One field per Platform has the focus and receives
// typed text and keys: a click focuses it; Enter ends the edit with Done (and
// the field takes the focus back), Tab and Shift+Tab with Next (the focus
// moves on, see InputDispatcher), Escape with Cancel, a press anywhere else
// with LeftField. Ctrl+A selects the whole text, and what is typed then
// replaces it.
class InputField : public Component, public PointerHandler {
 public:
  bool interactable = true;
  // Shows one '*' per character.
  bool isPassword = false;
  // The most characters the user can type; 0 for no limit.
  int characterLimit = 0;
  ContentType contentType = ContentType::Standard;
  // Optional: the label that shows the (masked) text, and the element shown
  // while the text is empty.
  ElementRef textComponent;
  ElementRef placeholder;

  Event<const std::string&> onValueChanged;
  Event<BeginEditReason> onBeginEdit;
  Event<const std::string&, EndEditReason> onEndEdit;

  const std::string& text() const { return text_; }
  // Sets the text (limit and content type do not apply to code) and tells
  // onValueChanged when it changed.
  void SetText(std::string text);
  void SetTextWithoutNotify(std::string text);
  // The text as drawn: masked for a password field.
  std::string DisplayText() const;

  bool isFocused() const;
  // Takes the focus (Programmatic); the field that had it ends with Programmatic.
  void ActivateInputField();
  // Ends the edit with Programmatic when this field has the focus.
  void DeactivateInputField();

  // Typing into the focused field; the Platform's input step calls these.
  // Typed text and Backspace replace the selection, when there is one.
  void InsertText(const std::string& utf8);
  void Backspace();
  // With a selection, Left lands on its start and Right on its end.
  void MoveCaret(int characters);
  void SelectAll();
  // Caret position in characters from the start.
  int caret() const { return caret_; }
  // The other end of the selection; the caret itself when nothing is selected.
  int selectionAnchor() const { return anchor_; }
  bool HasSelection() const { return anchor_ != caret_; }

  void Start() override;
  void OnDestroy() override;
  bool OnPointerDown(const PointerEvent&) override;
  bool OnPointerClick(const PointerEvent&) override;

 private:
  void Changed(bool notify);
  void PlaceCaret(int caret);
  std::string text_;
  int caret_ = 0;
  int anchor_ = 0;
};

}  // namespace vesk::engine
