/*
 * Checks how a form's panel rises when one of its fields is edited and sinks when editing ends,
 * using taps and key presses on a simulated phone. The fixture opens the registration panel first,
 * and the tests then read world positions after letting the movement finish. What links the steps
 * is a list of edited fields kept for each device: it is filled by a tap on a field and emptied
 * when editing ends. A test that edits several fields in turn has to end each edit before it
 * measures the next resting position.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/input_field.h"
#include "platform/engine/text.h"
#include "screens/focus_screen_on_input_field_class.h"
#include "tests/screens/screens_fixture.h"

namespace vesk::testing {
namespace {

constexpr const char* kPanel = "LoginPage/RegisterStep";
constexpr const char* kEmail = "LoginPage/RegisterStep/EmailField";
constexpr const char* kPassword = "LoginPage/RegisterStep/PasswordField";
constexpr const char* kNickname = "LoginPage/RegisterStep/NicknameField";
constexpr const char* kErrorLine = "LoginPage/RegisterStep/ErrorText";
// Slightly longer than the movement itself, so that positions are read once the panel has come to
// rest.
constexpr float kMove = FocusScreenOnInputFieldClass::kMoveSeconds + 0.05f;

class FocusTest : public ScreensTest {
 protected:
  // The wait after the tap lets the registration panel arrive before a test measures anything.
  FocusTest() : phone_(AddPhone("phone")) {
    phone_.Tap("LoginPage/OnBoardingStep/RegisterButton");
    phone_.RunFor(1.1f);
  }

  float WorldY(const char* path) { return phone_.Find(path)->position().y; }
  // Top of an element's rectangle, bottom of another's, in world y.
  float Top(const char* path) {
    // The edges lie half the height above and below the element's own origin, and TransformPoint
    // carries them into world space, so any scale of the parents is included.
    const engine::Element* e = phone_.Find(path);
    return e->TransformPoint({0, e->size().y / 2, 0}).y;
  }
  float Bottom(const char* path) {
    const engine::Element* e = phone_.Find(path);
    return e->TransformPoint({0, -e->size().y / 2, 0}).y;
  }

  Phone& phone_;
};

TEST_F(FocusTest, EditingRaisesTheFieldAboveTheKeyboardAndEndingLowersThePanel) {
  // The test needs a panel at rest and a field below the 0.8 line. A field already above it would
  // give the panel no reason to move.
  ASSERT_FLOAT_EQ(WorldY(kPanel), 0);
  ASSERT_LT(WorldY(kPassword), 0.8f);

  phone_.Tap(kPassword);
  phone_.RunFor(kMove);
  EXPECT_NEAR(WorldY(kPassword), 0.8f, 1e-4f);
  EXPECT_GT(WorldY(kPanel), 0.4f);

  phone_.Tap("LoginPage/RegisterStep/Title");  // anywhere else
  phone_.RunFor(kMove);
  EXPECT_NEAR(WorldY(kPanel), 0, 1e-4f);
  EXPECT_TRUE(FocusScreenOnInputFieldClass::SelectedItems(phone_.Platform()).empty());
}

TEST_F(FocusTest, TheRaisedFormKeepsItsHeadingBelowTheBand) {
  const char* band = "LoginPage/TopBlueBG";
  struct Case {
    const char* panelButton;  // how the panel is reached from the registration panel
    const char* field;
    const char* heading;
  };
  // The order matters: the fourth row switches to the login panel, and the fifth relies on still
  // being there.
  const Case cases[] = {
      {nullptr, kEmail, "LoginPage/RegisterStep/Title"},
      {nullptr, kPassword, "LoginPage/RegisterStep/Title"},
      {nullptr, kNickname, "LoginPage/RegisterStep/Title"},
      {"LoginPage/RegisterStep/LoginButton", "LoginPage/LoginStep/EmailField",
       "LoginPage/LoginStep/Title"},
      {nullptr, "LoginPage/LoginStep/PasswordField", "LoginPage/LoginStep/Title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    if (c.panelButton != nullptr) phone_.Tap(c.panelButton);
    // Read before the tap, as the field's height without any raising.
    const float rest = WorldY(c.field);
    phone_.Tap(c.field);
    phone_.RunFor(kMove);
    EXPECT_LT(Top(c.heading), Bottom(band));
    // Raised as far as the heading allows: to 0.8, or until the heading
    // stands just below the band.
    const bool atKeyboardLine = std::abs(WorldY(c.field) - 0.8f) < 1e-3f;
    // The second way to pass: the heading's top stands kHeadingGap below the band's lower edge.
    // The check below also asks that the field has left its resting height, so a panel that never
    // moved does not count as held.
    const bool heldByHeading =
        std::abs(Bottom(band) - FocusScreenOnInputFieldClass::kHeadingGap - Top(c.heading)) < 1e-3f;
    EXPECT_TRUE(atKeyboardLine || (heldByHeading && WorldY(c.field) > rest))
        << "field at " << WorldY(c.field) << ", resting at " << rest;
    // Tapping the heading ends the edit and lets the panel sink, so the next row starts from rest.
    phone_.Tap(c.heading);
    phone_.RunFor(kMove);
  }
}

TEST_F(FocusTest, OnlyDonePressesTheSubmitButton) {
  struct Case {
    const char* what;
    engine::Key key;
    bool withSubmitButton;
    bool presses;
    bool staysRaised;  // the field keeps the keyboard
  };
  // Pressing and staying raised are separate results: Enter without a submit button presses
  // nothing, yet the panel stays up, while Tab and Escape let it down.
  const Case cases[] = {
      {"Done", engine::Key::Enter, true, true, true},
      {"Next only moves on", engine::Key::Tab, true, false, false},
      {"Cancel", engine::Key::Escape, true, false, false},
      {"Done without a submit button", engine::Key::Enter, false, false, true},
  };
  auto* focus = phone_.Find(kNickname)->GetComponent<FocusScreenOnInputFieldClass>();
  ASSERT_NE(focus, nullptr);
  // Keeps the original reference, because the rows overwrite the component's own and the ones with
  // a button need it back.
  const engine::ElementRef submit = focus->submitButton;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    focus->submitButton = c.withSubmitButton ? submit : engine::ElementRef();
    // Text left by an earlier row would look like a press in this one.
    phone_.Label(kErrorLine).text.clear();
    phone_.Tap(kNickname);
    phone_.RunFor(kMove);
    phone_.Press(c.key);
    phone_.RunFor(kMove);
    // The registration flow refuses the empty form at once, in its error line.
    EXPECT_EQ(!phone_.Label(kErrorLine).text.empty(), c.presses);
    EXPECT_EQ(WorldY(kPanel) > 0.1f, c.staysRaised);
    phone_.Tap("LoginPage/RegisterStep/Title");
  }
}

TEST_F(FocusTest, GoingStraightToTheNextFieldKeepsThePanelRaised) {
  phone_.Tap(kPassword);
  phone_.RunFor(kMove);
  const float raisedForPassword = WorldY(kPanel);
  ASSERT_GT(raisedForPassword, 0.1f);

  phone_.Press(engine::Key::Tab);  // Next: on to the nickname field
  EXPECT_TRUE(phone_.Field(kNickname).isFocused());
  // Checked before every frame, since a panel that dipped and rose again would still end at the
  // right height. The tolerance only absorbs rounding.
  for (float t = 0; t < kMove; t += kFrameStep) {
    EXPECT_GE(WorldY(kPanel), raisedForPassword - 1e-4f);
    phone_.Frame();
  }
  EXPECT_GT(WorldY(kPanel), raisedForPassword);
  // Only the nickname field is left in the list; the password field must have been taken out when
  // the focus moved on.
  EXPECT_EQ(FocusScreenOnInputFieldClass::SelectedItems(phone_.Platform()).size(), 1u);
}

TEST_F(FocusTest, EachDeviceKeepsItsOwnListOfEditedFields) {
  // phone_ is still used after this call, so adding a phone must not invalidate references to
  // earlier ones.
  Phone& other = AddPhone("other");
  phone_.Tap(kPassword);
  EXPECT_EQ(FocusScreenOnInputFieldClass::SelectedItems(phone_.Platform()).size(), 1u);
  EXPECT_TRUE(FocusScreenOnInputFieldClass::SelectedItems(other.Platform()).empty());
}

}  // namespace
}  // namespace vesk::testing
