/*
 * Plays pointer and key input into a test platform and checks who receives it: the topmost element
 * under a point, a button, a drag handler, a scroll view or the focused text field. Each test
 * builds its own platform, so focus, scroll position and recorded events don't carry over.
 * Positions are laid out in Canvas units, turned into pixels and given to the platform's input,
 * and the outcome is read from element positions, listener counts or a log of events. Sibling
 * order matters throughout, since an element created later under the same parent lies above the
 * earlier ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/button.h"
#include "platform/engine/image.h"
#include "platform/engine/input_field.h"
#include "platform/engine/mask.h"
#include "platform/engine/platform.h"
#include "platform/engine/scroll_view.h"
#include "platform/engine/text.h"
#include "tests/platform/engine/test_platform.h"

namespace vesk::engine {
namespace {

using testing::TestPlatform;

// On the default 1080 x 1920 pane a pixel is a Canvas unit; the Canvas origin
// is the pane's centre.
Vec2 Screen(float canvasX, float canvasY) {
  // 540 and 960 are half of 1080 and 1920, and y grows upwards: Canvas (0, -400) becomes pixel
  // (540, 560).
  return {540 + canvasX, 960 + canvasY};
}

// Places an element that the pointer can hit; the position is relative to the parent and marks the
// centre, so a size of 100 reaches 50 units to either side.
Element* Panel(Element* parent, const std::string& name, Vec3 at, Vec2 size) {
  Element* e = parent->CreateChild(name);
  e->SetLocalPosition(at);
  e->SetSize(size);
  e->AddComponent<Image>();
  return e;
}

TEST(Input, TopmostTargetUnderThePointer) {
  TestPlatform t;
  Element* canvas = t.platform->Canvas();
  Element* back = Panel(canvas, "Back", {0, 0, 0}, {400, 400});
  Element* child = Panel(back, "Child", {100, 0, 0}, {100, 100});
  Element* front = Panel(canvas, "Front", {-100, 0, 0}, {100, 100});
  // Hidden lies over Back at (0, -100) and comes later among the siblings, so it would win there
  // if it were active.
  Element* hidden = Panel(canvas, "Hidden", {0, -100, 0}, {100, 100});
  hidden->SetActive(false);
  Element* label = canvas->CreateChild("Label");
  label->SetLocalPosition({0, 150, 0});
  label->AddComponent<Text>();  // not a raycast target unless asked
  Element* clip = Panel(canvas, "Clip", {0, -300, 0}, {100, 100});
  clip->AddComponent<Mask>();
  // Clip spans y -350 to -250. Overflow's centre is at -300 - 60 = -360, so it spans -410 to -310.
  // At -400 only the part outside the mask is under the pointer, which hits nothing; at -340 the
  // two overlap and the child wins. Back ends at -200 and plays no part.
  Panel(clip, "Overflow", {0, -60, 0}, {100, 100});

  struct Case {
    Vec2 at;
    Element* expected;
  };
  const Case cases[] = {
      {Screen(100, 0), child},     // a child is above its parent
      {Screen(-100, 0), front},    // a later sibling is above an earlier one
      {Screen(0, -100), back},     // inactive elements are not hit
      {Screen(0, 150), back},      // nor texts without the raycast flag
      {Screen(0, -400), nullptr},  // the overflow is clipped away by the mask
      {Screen(0, -340), clip->Find("Overflow")},
      {Screen(500, 900), nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.platform->RaycastTopmost(c.at), c.expected) << c.at.x << "," << c.at.y;
  }
}

TEST(Input, ButtonClicks) {
  struct Case {
    const char* what;
    bool interactable;
    bool pressOnChild;  // the picture on the button is hit, the button takes it
    // Measured in pixels from the press. {4, 3} is a distance of 5 and still on the button, while
    // {0, 300} is far beyond its half height of 50.
    Vec2 releaseOffset;
    int expectedClicks;
  };
  const Case cases[] = {
      {"tap", true, false, {0, 0}, 1},
      {"tap on the button's picture", true, true, {0, 0}, 1},
      {"small wobble stays a click", true, false, {4, 3}, 1},
      {"not interactable", false, false, {0, 0}, 0},
      {"released elsewhere", true, false, {0, 300}, 0},
      {"dragged away and back", true, false, {0, 0}, 0},
  };
  for (const Case& c : cases) {
    TestPlatform t;
    Element* buttonElement = Panel(t.platform->Canvas(), "Button", {0, 0, 0}, {300, 100});
    auto* button = buttonElement->AddComponent<Button>();
    button->interactable = c.interactable;
    Panel(buttonElement, "Icon", {-100, 0, 0}, {50, 50});
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });

    // The icon spans x -125 to -75, so a press at the centre lands on the button itself and one at
    // -100 lands on the picture.
    const Vec2 at = c.pressOnChild ? Screen(-100, 0) : Screen(0, 0);
    auto& input = t.platform->Input();
    input.PointerDown(at);
    // The extra move is chosen by the case's label, so the two strings must stay equal. Without
    // the move this case is a plain tap and would count 1 click. With it the release is back over
    // the button, yet the trip of 200 pixels has already ruled out a click.
    if (std::string(c.what) == "dragged away and back") input.PointerMove(at + Vec2{0, 200});
    input.PointerUp(at + c.releaseOffset);
    t.Frames(1);
    EXPECT_EQ(clicks, c.expectedClicks) << c.what;
  }
}

TEST(Input, InvokeRunsListenersWhateverTheState) {
  TestPlatform t;
  auto* button = t.platform->Canvas()->CreateChild("B")->AddComponent<Button>();
  button->interactable = false;
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  // Invoke calls the listeners directly, so the interactable flag, which stops a tap, has no say
  // here.
  button->onClick.Invoke();
  EXPECT_EQ(clicks, 1);
  button->onClick.RemoveAllListeners();
  button->onClick.Invoke();
  EXPECT_EQ(clicks, 1);
}

// A hand card: vertical drags pick it up; sideways ones go to the scroll view
// behind it, either by not taking the drag (it then goes up to the parents)
// or by handing each event over explicitly.
class Card : public Component, public PointerHandler {
 public:
  // Chooses how a sideways drag reaches the scroll view: true passes the events on by hand, false
  // declines the drag.
  bool forward = false;
  ScrollView* scroll = nullptr;
  std::vector<Vec2> beganWith;
  int moves = 0;
  int ends = 0;
  bool swiping = false;

  // Decides once, from the first movement, who owns the whole drag. More than 10 pixels sideways
  // counts as a swipe however large the vertical part is; exactly 10 does not. Returning false
  // leaves the drag to the parents, returning true keeps it here.
  bool OnBeginDrag(const PointerEvent& event) override {
    beganWith.push_back(event.delta);
    swiping = event.delta.x < -10 || event.delta.x > 10;
    if (!swiping) return true;
    if (!forward) return false;
    // The scroll view has to see the beginning before the OnDrag and OnEndDrag calls passed on
    // below. The card still returns true, so that those later events keep coming to it.
    scroll->OnBeginDrag(event);
    return true;
  }
  bool OnDrag(const PointerEvent& event) override {
    if (swiping) return scroll->OnDrag(event);
    ++moves;
    return true;
  }
  bool OnEndDrag(const PointerEvent& event) override {
    if (swiping) return scroll->OnEndDrag(event);
    ++ends;
    return true;
  }
};

TEST(Input, DragBeginsWithItsFirstMovementAndAScrollViewTakesAHandedOverDrag) {
  for (const bool forward : {false, true}) {
    TestPlatform t;
    Element* view = Panel(t.platform->Canvas(), "Scroll View", {0, -600, 0}, {1000, 200});
    Element* viewport = Panel(view, "Viewport", {0, 0, 0}, {1000, 200});
    viewport->AddComponent<Mask>();
    Element* content = viewport->CreateChild("Content");
    content->SetSize({2000, 200});
    auto* scroll = view->AddComponent<ScrollView>();
    scroll->content = content->Ref();
    scroll->vertical = false;
    // The content is 2000 wide in a view of 1000, so its centre can travel from 500 (left edges
    // aligned) to -500 (right edges aligned). Position 0 is the 500 end.
    scroll->SetHorizontalNormalizedPosition(0);
    ASSERT_FLOAT_EQ(content->localPosition().x, 500);

    Element* cardElement = Panel(content, "Card", {-500, 0, 0}, {150, 200});
    auto* card = cardElement->AddComponent<Card>();
    card->forward = forward;
    card->scroll = scroll;
    // The card sits at -500 within content that is at 500, so it starts at Canvas (0, -600), which
    // is pixel (540, 360).
    const Vec2 on = t.platform->ScreenPositionOf(*cardElement);

    // Sideways: 300 pixels left in four moves of 75.
    t.platform->Input().Drag(on, on + Vec2{-300, 0}, 4);
    t.Frames(1);
    ASSERT_EQ(card->beganWith.size(), 1u);
    EXPECT_EQ(card->beganWith[0], (Vec2{-75, 0})) << "the first movement, since the press";
    EXPECT_NEAR(content->localPosition().x, 200, 1e-3f) << "forward " << forward;
    // 300 of the 1000 units of travel are used up: (500 - 200) / 1000 = 0.3. Both ways of handing
    // over must end at the same place.
    EXPECT_NEAR(scroll->horizontalNormalizedPosition(), 0.3f, 1e-4f);
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_EQ(card->moves, 0);

    // Upwards: the card takes it and the hand stays.
    const Vec2 now = t.platform->ScreenPositionOf(*cardElement);
    // The position is read again because the card moved 300 to the left with the content. Four
    // steps make (4, 400) / 4 = (1, 100) each, and 1 is within the 10 pixel limit, so this is no
    // swipe.
    t.platform->Input().Drag(now, now + Vec2{4, 400}, 4);
    t.Frames(1);
    ASSERT_EQ(card->beganWith.size(), 2u);
    EXPECT_EQ(card->beganWith[1], (Vec2{1, 100}));
    // Equal to the number of moves: the one that begins the drag is also delivered through OnDrag.
    EXPECT_EQ(card->moves, 4);
    EXPECT_EQ(card->ends, 1);
    EXPECT_NEAR(content->localPosition().x, 200, 1e-3f);
  }
}

TEST(Input, ScrollViewKeepsItsContentInRange) {
  TestPlatform t;
  Element* view = Panel(t.platform->Canvas(), "View", {0, 0, 0}, {1000, 200});
  Element* content = view->CreateChild("Content");
  content->SetSize({1500, 200});
  auto* scroll = view->AddComponent<ScrollView>();
  scroll->content = content->Ref();
  scroll->SetHorizontalNormalizedPosition(1);
  // With 1500 in 1000 the centre ranges over 250 to -250, and 1 is the far end.
  EXPECT_FLOAT_EQ(content->localPosition().x, -250);
  // A drag far to the left stops at the right end.
  t.platform->Input().Drag(Screen(0, 0), Screen(-900, 0));
  t.Frames(1);
  EXPECT_FLOAT_EQ(content->localPosition().x, -250);
  EXPECT_FLOAT_EQ(scroll->horizontalNormalizedPosition(), 1);
  // Content narrower than the viewport sits at the start whatever is asked.
  content->SetSize({400, 200});
  scroll->SetHorizontalNormalizedPosition(1);
  // The left edges align: -500 + 400 / 2 = -300. With no room to travel the position reads 0,
  // although 1 was asked for.
  EXPECT_FLOAT_EQ(content->localPosition().x, -300);
  EXPECT_FLOAT_EQ(scroll->horizontalNormalizedPosition(), 0);
}

// Two fields over a full-pane background, Email at y 200 and Password at y 0, with their listeners
// writing to one shared log so that the order between fields can be checked. The listeners hold
// this, so the object must not be copied or moved.
struct Fields {
  TestPlatform t;
  InputField* email;
  InputField* password;
  std::vector<std::string> events;

  Fields() {
    Element* canvas = t.platform->Canvas();
    Panel(canvas, "Background", {0, 0, 0}, {1080, 1920});
    email = Make("Email", 200);
    password = Make("Password", 0);
  }

  InputField* Make(const std::string& name, float y) {
    auto* field =
        Panel(t.platform->Canvas(), name, {0, y, 0}, {600, 100})->AddComponent<InputField>();
    field->onBeginEdit.AddListener([this, name](BeginEditReason reason) {
      // Indexed by the enum's value, so the names must keep the enum's order, and a new reason
      // needs a name here or the lookup runs past the end. The same goes for the end reasons
      // below.
      const char* why[] = {"UserSelect", "KeyboardNext", "Programmatic"};
      events.push_back(name + " begin " + why[static_cast<int>(reason)]);
    });
    field->onEndEdit.AddListener([this, name](const std::string& text, EndEditReason reason) {
      const char* why[] = {"LeftField", "Cancel", "Done", "Next", "Programmatic"};
      events.push_back(name + " end " + why[static_cast<int>(reason)] + " '" + text + "'");
    });
    field->onValueChanged.AddListener(
        [this, name](const std::string& text) { events.push_back(name + " = " + text); });
    return field;
  }

  // Empties the log as it returns it, so a check sees only what happened since the previous call.
  std::vector<std::string> Take() { return std::exchange(events, {}); }
};

TEST(Input, FieldFocusAndItsEndings) {
  Fields f;
  auto& input = f.t.platform->Input();
  input.Tap(Screen(0, 200));
  input.TextInput("ab");
  input.KeyPress(Key::Tab);
  input.TextInput("x");
  input.KeyPress(Key::Enter);
  f.t.Frames(1);
  // Done, and the field keeps the keyboard: the edit begins again.
  EXPECT_EQ(f.Take(),
            (std::vector<std::string>{"Email begin UserSelect", "Email = ab", "Email end Next 'ab'",
                                      "Password begin KeyboardNext", "Password = x",
                                      "Password end Done 'x'", "Password begin Programmatic"}));
  EXPECT_EQ(f.t.platform->FocusedField(), f.password);
  f.password->DeactivateInputField();
  // Throws away the events of the deactivation, which would otherwise lead the next comparison.
  f.Take();

  input.Tap(Screen(0, 200));
  input.KeyPress(Key::Escape);
  input.TextInput("ignored");  // nothing has the focus
  input.Tap(Screen(0, 0));
  input.Tap(Screen(0, -500));  // the background
  f.t.Frames(1);
  EXPECT_EQ(f.Take(),
            (std::vector<std::string>{"Email begin UserSelect", "Email end Cancel 'ab'",
                                      "Password begin UserSelect", "Password end LeftField 'x'"}));

  // Tab from the last field goes round to the first; code can take over.
  input.Tap(Screen(0, 0));
  input.KeyPress(Key::Tab);
  f.t.Frames(1);
  // No frame runs between this call and the check, so Email's end and Password's beginning are
  // both reported within the call, the end first.
  f.password->ActivateInputField();
  EXPECT_EQ(f.Take(),
            (std::vector<std::string>{"Password begin UserSelect", "Password end Next 'x'",
                                      "Email begin KeyboardNext", "Email end Programmatic 'ab'",
                                      "Password begin Programmatic"}));
  EXPECT_TRUE(f.password->isFocused());
}

TEST(Input, TypingRespectsTheFieldsRules) {
  struct Case {
    const char* what;
    bool password;
    // 0 means no limit, as the cases with 0 still take text.
    int limit;
    ContentType type;
    std::vector<std::string> typed;
    int backspaces;
    std::string text;
    std::string shown;
  };
  // In the limit case "12a34" loses its letter and leaves 1234, "5678" fills the field to 8, and
  // "9" no longer fits. The password's é is two bytes but one character, hence six stars. The tab,
  // \x01 and \xff are dropped while the letters around them stay.
  const Case cases[] = {
      {"plain", false, 0, ContentType::Standard, {"he", "llo"}, 1, "hell", "hell"},
      {"password", true, 0, ContentType::Standard, {"sécret"}, 0, "sécret", "******"},
      {"limit",
       false,
       8,
       ContentType::DigitsOnly,
       {"12a34", "5678", "9"},
       0,
       "12345678",
       "12345678"},
      {"control bytes and broken UTF-8",
       false,
       0,
       ContentType::Standard,
       {"a\tb\x01\xff", "c"},
       0,
       "abc",
       "abc"},
  };
  for (const Case& c : cases) {
    Fields f;
    f.email->isPassword = c.password;
    f.email->characterLimit = c.limit;
    f.email->contentType = c.type;
    auto& input = f.t.platform->Input();
    input.Tap(Screen(0, 200));
    for (const auto& text : c.typed) input.TextInput(text);
    for (int i = 0; i < c.backspaces; ++i) input.KeyPress(Key::Backspace);
    f.t.Frames(1);
    EXPECT_EQ(f.email->text(), c.text) << c.what;
    EXPECT_EQ(f.email->DisplayText(), c.shown) << c.what;
  }
}

TEST(Input, SetTextWithoutNotifyStaysQuiet) {
  Fields f;
  f.email->SetTextWithoutNotify("quiet");
  f.email->SetText("loud");
  // Setting the text it already has reports nothing, so the three calls leave a single event.
  f.email->SetText("loud");
  EXPECT_EQ(f.Take(), std::vector<std::string>{"Email = loud"});
}

TEST(Input, DestroyedFocusedFieldLetsGoOfTheFocus) {
  Fields f;
  f.t.platform->Input().Tap(Screen(0, 200));
  f.t.Frames(1);
  ASSERT_EQ(f.t.platform->FocusedField(), f.email);
  f.email->element().Destroy();
  // The focus is gone at once, before another frame runs. The log below shows that the field
  // reports no end of its edit, and that the later text and Enter reach no listener.
  EXPECT_EQ(f.t.platform->FocusedField(), nullptr);
  f.t.platform->Input().TextInput("late");
  f.t.platform->Input().KeyPress(Key::Enter);
  f.t.Frames(2);
  EXPECT_EQ(f.Take(), std::vector<std::string>{"Email begin UserSelect"});
}

}  // namespace
}  // namespace vesk::engine
