// The keyboard on a small screen: Tab order, Shift+Tab, Enter and Escape on
// fields and buttons, a popup that keeps the keyboard to itself, Ctrl+A.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/button.h"
#include "platform/engine/image.h"
#include "platform/engine/input_field.h"
#include "platform/engine/platform.h"
#include "tests/platform/engine/test_platform.h"

namespace vesk::engine {
namespace {

using testing::TestPlatform;

constexpr KeyModifiers kShift{.shift = true};
constexpr KeyModifiers kCtrl{.ctrl = true};

Vec2 Screen(float canvasX, float canvasY) {
  return {540 + canvasX, 960 + canvasY};
}

// A form (two fields, a send button, a button that is not interactable and
// one slid away off the pane) and a popup over it with its own buttons, the
// close button being its cancel button.
struct Screenful {
  TestPlatform t;
  std::map<std::string, int> clicks;
  std::vector<std::string> edits;
  InputField* name;
  InputField* code;
  Element* popup;
  Element* overlay;

  Screenful() {
    Element* canvas = t.platform->Canvas();
    Panel(canvas, "Background", {0, 0}, {1080, 1920});
    name = AddField(canvas, "Name", 400);
    code = AddField(canvas, "Code", 250);
    AddButton(canvas, "Send", {0, 100});
    AddButton(canvas, "Disabled", {0, -50})->interactable = false;
    AddButton(canvas, "Away", {0, -2500});

    popup = Panel(canvas, "Popup", {0, 0}, {1080, 1920});  // its backdrop covers the form
    AddButton(popup, "Close", {0, -300})->isCancel = true;
    AddButton(popup, "Ok", {0, -450});
    popup->SetActive(false);

    overlay = Panel(canvas, "Loading", {0, 0}, {1080, 1920});
    overlay->SetActive(false);
  }

  static Element* Panel(Element* parent, const std::string& label, Vec2 at, Vec2 size) {
    Element* e = parent->CreateChild(label);
    e->SetLocalPosition({at.x, at.y, 0});
    e->SetSize(size);
    e->AddComponent<Image>();
    return e;
  }

  InputField* AddField(Element* parent, const std::string& label, float y) {
    auto* field = Panel(parent, label, {0, y}, {600, 100})->AddComponent<InputField>();
    field->onEndEdit.AddListener([this, label](const std::string&, EndEditReason reason) {
      const char* why[] = {"LeftField", "Cancel", "Done", "Next", "Programmatic"};
      edits.push_back(label + " " + why[static_cast<int>(reason)]);
    });
    return field;
  }

  Button* AddButton(Element* parent, const std::string& label, Vec2 at) {
    auto* button = Panel(parent, label, at, {400, 100})->AddComponent<Button>();
    button->onClick.AddListener([this, label] { ++clicks[label]; });
    return button;
  }

  void Press(Key key, KeyModifiers modifiers = {}) {
    t.platform->Input().KeyPress(key, modifiers);
    t.Frames(1);
  }

  // The name of what has the keyboard focus, "" for nothing.
  std::string Focus() const {
    if (const InputField* field = t.platform->FocusedField()) return field->element().name();
    if (const Button* button = t.platform->FocusedButton()) return button->element().name();
    return "";
  }
};

TEST(Keyboard, TabAndShiftTabGoRoundWhatAPersonCouldClick) {
  // Tab, or Shift+Tab when back, and what has the focus then. Not the button
  // that is not interactable, nor the one off the pane.
  const std::pair<bool, const char*> steps[] = {
      {false, "Name"}, {false, "Code"}, {false, "Send"}, {false, "Name"},
      {true, "Send"},  {true, "Code"},  {true, "Name"},  {true, "Send"},
  };
  Screenful s;
  for (const auto& [back, focus] : steps) {
    s.Press(Key::Tab, back ? kShift : KeyModifiers{});
    EXPECT_EQ(s.Focus(), focus);
  }
  // Leaving a field by Tab ends its edit with Next, and only that.
  EXPECT_EQ(s.edits, (std::vector<std::string>{"Name Next", "Code Next", "Name Next", "Code Next",
                                               "Name Next"}));
  EXPECT_TRUE(s.clicks.empty());

  Screenful fresh;
  fresh.Press(Key::Tab, kShift);  // from nothing, Shift+Tab starts at the end
  EXPECT_EQ(fresh.Focus(), "Send");
}

TEST(Keyboard, EnterEndsAFieldsEditOrPressesTheFocusedButtonUnlessItIsCovered) {
  Screenful s;
  s.Press(Key::Tab);
  s.Press(Key::Enter);
  // The field keeps the keyboard, so what is typed next is not lost.
  EXPECT_EQ(s.Focus(), "Name");
  EXPECT_EQ(s.edits, std::vector<std::string>{"Name Done"});

  s.Press(Key::Tab);
  s.Press(Key::Tab);
  ASSERT_EQ(s.Focus(), "Send");
  s.Press(Key::Enter);
  s.Press(Key::Enter);
  EXPECT_EQ(s.clicks["Send"], 2);
  EXPECT_EQ(s.Focus(), "Send");  // the button keeps the focus

  // A loading overlay over the form: Enter reaches nothing below it.
  s.overlay->SetActive(true);
  s.Press(Key::Enter);
  EXPECT_EQ(s.clicks["Send"], 2);
  s.overlay->SetActive(false);

  // The pointer takes over: the button's focus (and its ring) goes.
  s.t.platform->Input().Tap(Screen(0, -800));
  s.t.Frames(1);
  EXPECT_EQ(s.Focus(), "");
  s.Press(Key::Enter);
  EXPECT_EQ(s.clicks["Send"], 2);
}

TEST(Keyboard, AfterEnterTheFieldKeepsTheKeyboardOnlyIfItIsStillThere) {
  Screenful s;
  s.name->onEndEdit.AddListener([&](const std::string&, EndEditReason reason) {
    if (reason == EndEditReason::Done) s.name->element().SetActive(false);
  });
  s.Press(Key::Tab);
  s.Press(Key::Enter);
  EXPECT_EQ(s.Focus(), "");
  s.t.platform->Input().TextInput("lost");
  s.t.Frames(1);
  EXPECT_EQ(s.name->text(), "");
}

TEST(Keyboard, APopupKeepsTheKeyboardAndEscapePressesItsCancelButton) {
  Screenful s;
  // Without a popup Escape only ends an edit.
  s.Press(Key::Tab);
  s.Press(Key::Escape);
  EXPECT_EQ(s.edits, std::vector<std::string>{"Name Cancel"});
  EXPECT_TRUE(s.clicks.empty());

  s.popup->SetActive(true);
  s.Press(Key::Tab);
  EXPECT_EQ(s.Focus(), "Close");
  s.Press(Key::Tab);
  EXPECT_EQ(s.Focus(), "Ok");
  s.Press(Key::Tab);
  EXPECT_EQ(s.Focus(), "Close");

  s.Press(Key::Escape);
  EXPECT_EQ(s.clicks["Close"], 1);
  EXPECT_EQ(s.clicks["Ok"], 0);

  // A field being edited while a popup is up: Escape ends the edit and
  // closes the popup.
  s.name->ActivateInputField();
  s.Press(Key::Escape);
  EXPECT_EQ(s.edits.back(), "Name Cancel");
  EXPECT_EQ(s.clicks["Close"], 2);
}

TEST(Keyboard, CtrlASelectsTheTextAndWhatIsTypedReplacesIt) {
  struct Case {
    const char* what;
    bool digits;
    int limit;
    std::vector<std::string> typed;  // "^A" is Ctrl+A, "<" and ">" the arrows, "\b" Backspace
    std::string text;
  };
  const Case cases[] = {
      {"typing replaces the selection", false, 0, {"^A", "x"}, "x"},
      {"Backspace erases it", false, 0, {"^A", "\b"}, ""},
      {"Left goes to its start", false, 0, {"^A", "<", "x"}, "xhello"},
      {"Right goes to its end", false, 0, {"^A", ">", "x"}, "hellox"},
      {"A without Ctrl selects nothing", false, 0, {"A", "x"}, "hellox"},
      {"what may not be typed keeps the selection", true, 0, {"^A", "q", "7"}, "7"},
      {"a full field takes a replacement", false, 5, {"^A", "hi"}, "hi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screenful s;
    s.name->contentType = c.digits ? ContentType::DigitsOnly : ContentType::Standard;
    s.name->characterLimit = c.limit;
    s.name->SetText(c.digits ? "1234" : "hello");
    s.name->ActivateInputField();
    auto& input = s.t.platform->Input();
    for (const std::string& key : c.typed) {
      if (key == "^A") {
        input.KeyPress(Key::A, kCtrl);
      } else if (key == "A") {
        input.KeyPress(Key::A);
      } else if (key == "<") {
        input.KeyPress(Key::Left);
      } else if (key == ">") {
        input.KeyPress(Key::Right);
      } else if (key == "\b") {
        input.KeyPress(Key::Backspace);
      } else {
        input.TextInput(key);
      }
    }
    s.t.Frames(1);
    EXPECT_EQ(s.name->text(), c.text);
  }
}

TEST(Keyboard, AFieldReachedByTabHasItsTextSelected) {
  Screenful s;
  s.code->SetText("12345678");
  s.Press(Key::Tab);
  s.Press(Key::Tab);
  ASSERT_EQ(s.Focus(), "Code");
  EXPECT_TRUE(s.code->HasSelection());
  s.t.platform->Input().TextInput("87654321");
  s.t.Frames(1);
  EXPECT_EQ(s.code->text(), "87654321");
}

}  // namespace
}  // namespace vesk::engine
