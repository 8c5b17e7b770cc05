/*
 * Keeps the text as UTF-8 bytes but edits it by code point: an edit splits the text into
 * characters, changes that list and joins it again. Caret and anchor are character indexes, and
 * the selection is the span between them in either order. Edits store the text, place the caret
 * and then call Changed, which refreshes the label and placeholder before it notifies. The focus
 * itself is kept by the dispatcher.
 */
#include "platform/engine/input_field.h"

#include <algorithm>

#include "platform/engine/input_dispatcher.h"
#include "platform/engine/platform.h"
#include "platform/engine/text.h"

namespace vesk::engine {
namespace {

// Byte length of the UTF-8 sequence starting with lead, 0 when invalid.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // The leading one bits give the length: 0xC3 >> 5 is 6, so 2 bytes. A continuation byte such as
  // 0x80 matches no case and gives 0.
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 0;
}

// The characters (code points) of a UTF-8 text; invalid bytes are dropped.
std::vector<std::string> Characters(const std::string& utf8) {
  std::vector<std::string> characters;
  for (std::size_t i = 0; i < utf8.size();) {
    const int length = SequenceLength(static_cast<unsigned char>(utf8[i]));
    bool valid = length > 0 && i + length <= utf8.size();
    for (int k = 1; valid && k < length; ++k) {
      valid = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
    }
    if (!valid) {
      // Only one byte is skipped, so a good character behind a broken sequence survives: C3 41
      // drops C3 and keeps 'A'.
      ++i;
      continue;
    }
    characters.push_back(utf8.substr(i, length));
    i += length;
  }
  return characters;
}

std::string Join(const std::vector<std::string>& characters) {
  std::string text;
  for (const auto& c : characters) text += c;
  return text;
}

}  // namespace

void InputField::SetText(std::string text) {
  // Setting the same text leaves the caret and selection alone; a different text puts the caret at
  // its end.
  if (text == text_) return;
  text_ = std::move(text);
  PlaceCaret(static_cast<int>(Characters(text_).size()));
  Changed(true);
}

void InputField::SetTextWithoutNotify(std::string text) {
  text_ = std::move(text);
  PlaceCaret(static_cast<int>(Characters(text_).size()));
  Changed(false);
}

void InputField::PlaceCaret(int caret) {
  caret_ = caret;
  anchor_ = caret;
}

std::string InputField::DisplayText() const {
  if (!isPassword) return text_;
  return std::string(Characters(text_).size(), '*');
}

void InputField::Changed(bool notify) {
  if (auto* label = textComponent ? textComponent->GetComponent<Text>() : nullptr) {
    label->text = DisplayText();
  }
  if (Element* shown = placeholder.Get()) shown->SetActive(text_.empty());
  if (notify) onValueChanged.Invoke(text_);
}

bool InputField::isFocused() const {
  return IsAttached() && platform().Dispatcher().Focused() == this;
}

void InputField::ActivateInputField() {
  // Focused() would drop an inactive field at the next query, so it is not given the focus at all.
  if (!IsActiveAndEnabled()) return;
  platform().Dispatcher().Focus(*this, BeginEditReason::Programmatic);
}

void InputField::DeactivateInputField() {
  // EndEdit ends whichever field has the focus, hence the check.
  if (isFocused()) platform().Dispatcher().EndEdit(EndEditReason::Programmatic);
}

void InputField::InsertText(const std::string& utf8) {
  std::vector<std::string> typed;
  for (auto& c : Characters(utf8)) {
    const unsigned char lead = static_cast<unsigned char>(c[0]);
    if (c.size() == 1 && (lead < 0x20 || lead == 0x7F)) continue;  // control keys are not text
    if (contentType == ContentType::DigitsOnly && !(c.size() == 1 && lead >= '0' && lead <= '9')) {
      continue;
    }
    typed.push_back(std::move(c));
  }
  // Nothing that may be typed here: the selection stays as it is.
  if (typed.empty()) return;
  auto characters = Characters(text_);
  const int count = static_cast<int>(characters.size());
  int caret = std::clamp(std::min(caret_, anchor_), 0, count);
  const int selectionEnd = std::clamp(std::max(caret_, anchor_), 0, count);
  // Removing the selection before the limit is applied frees its room. With limit 5, "12345" and
  // the span 1 to 3 selected, typing 987 first leaves "145", then inserts 9 and 8 to give "19845";
  // the 7 no longer fits and the caret ends at 3.
  characters.erase(characters.begin() + caret, characters.begin() + selectionEnd);
  for (auto& c : typed) {
    if (characterLimit > 0 && static_cast<int>(characters.size()) >= characterLimit) break;
    characters.insert(characters.begin() + caret, std::move(c));
    ++caret;
  }
  std::string text = Join(characters);
  PlaceCaret(caret);
  if (text == text_) return;  // nothing changed: a full field, say
  text_ = std::move(text);
  Changed(true);
}

void InputField::Backspace() {
  auto characters = Characters(text_);
  const int count = static_cast<int>(characters.size());
  int from = std::clamp(std::min(caret_, anchor_), 0, count);
  const int to = std::clamp(std::max(caret_, anchor_), 0, count);
  // With no selection the span grows by one character to the left. At the start there is nothing
  // to delete, and no event is sent.
  if (from == to) {
    if (from == 0) return;
    --from;
  }
  characters.erase(characters.begin() + from, characters.begin() + to);
  text_ = Join(characters);
  PlaceCaret(from);
  Changed(true);
}

void InputField::MoveCaret(int characters) {
  const int count = static_cast<int>(Characters(text_).size());
  if (HasSelection()) {
    const int edge = characters < 0 ? std::min(caret_, anchor_) : std::max(caret_, anchor_);
    PlaceCaret(std::clamp(edge, 0, count));
    return;
  }
  PlaceCaret(std::clamp(caret_ + characters, 0, count));
}

void InputField::SelectAll() {
  anchor_ = 0;
  caret_ = static_cast<int>(Characters(text_).size());
}

void InputField::Start() {
  Changed(false);
}

void InputField::OnDestroy() {
  platform().Dispatcher().Forget(*this);
}

bool InputField::OnPointerDown(const PointerEvent&) {
  // Taking the press stops it from bubbling on and brings the release here. The focus waits for
  // the click, so a press that turns into a drag does not focus the field.
  return true;
}

bool InputField::OnPointerClick(const PointerEvent&) {
  // Declining lets the click go on to a parent.
  if (!interactable) return false;
  platform().Dispatcher().Focus(*this, BeginEditReason::UserSelect);
  return true;
}

}  // namespace vesk::engine
