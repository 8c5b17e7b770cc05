#include <gtest/gtest.h>

#include "platform/engine/input_field.h"
#include "platform/engine/text.h"
#include "screens/focus_screen_on_input_field_class.h"
#include "tests/screens/screens_fixture.h"

namespace vesk::testing {
namespace {

constexpr const char* kPanel = "LoginPage/RegisterStep";
constexpr const char* kPassword = "LoginPage/RegisterStep/PasswordField";
constexpr const char* kNickname = "LoginPage/RegisterStep/NicknameField";
constexpr const char* kErrorLine = "LoginPage/RegisterStep/ErrorText";
constexpr float kMove = FocusScreenOnInputFieldClass::kMoveSeconds + 0.05f;

class FocusTest : public ScreensTest {
 protected:
  FocusTest() : phone_(AddPhone("phone")) {
    phone_.Tap("LoginPage/OnBoardingStep/RegisterButton");
    phone_.RunFor(1.1f);
  }

  float WorldY(const char* path) { return phone_.Find(path)->position().y; }

  Phone& phone_;
};

TEST_F(FocusTest, EditingRaisesTheFieldAboveTheKeyboardAndEndingLowersThePanel) {
  ASSERT_FLOAT_EQ(WorldY(kPanel), 0);
  ASSERT_LT(WorldY(kNickname), 0);

  phone_.Tap(kNickname);
  phone_.RunFor(kMove);
  EXPECT_NEAR(WorldY(kNickname), 0.8f, 1e-4f);
  EXPECT_GT(WorldY(kPanel), 1);

  phone_.Tap("LoginPage/RegisterStep/Title");  // anywhere else
  phone_.RunFor(kMove);
  EXPECT_NEAR(WorldY(kPanel), 0, 1e-4f);
  EXPECT_TRUE(FocusScreenOnInputFieldClass::SelectedItems(phone_.Platform()).empty());
}

TEST_F(FocusTest, DoneAndNextPressTheSubmitButtonCancelAndLeavingDoNot) {
  struct Case {
    const char* field;
    engine::Key key;
    bool presses;
  };
  const Case cases[] = {
      {kNickname, engine::Key::Enter, true},    // Done
      {kNickname, engine::Key::Tab, true},      // Next
      {kNickname, engine::Key::Escape, false},  // Cancel
      {kPassword, engine::Key::Enter, false},   // a field without a submit button
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + std::string(" key ") + std::to_string(static_cast<int>(c.key)));
    phone_.Label(kErrorLine).text.clear();
    phone_.Tap(c.field);
    phone_.RunFor(kMove);
    phone_.Press(c.key);
    phone_.RunFor(kMove);
    // The registration flow refuses the empty form at once, in its error line.
    EXPECT_EQ(!phone_.Label(kErrorLine).text.empty(), c.presses);
    EXPECT_NEAR(WorldY(kPanel), 0, 1e-4f);
  }
}

TEST_F(FocusTest, GoingStraightToTheNextFieldKeepsThePanelRaised) {
  phone_.Tap(kPassword);
  phone_.RunFor(kMove);
  const float raisedForPassword = WorldY(kPanel);
  ASSERT_GT(raisedForPassword, 0.1f);

  phone_.Press(engine::Key::Tab);  // Next: on to the nickname field
  EXPECT_TRUE(phone_.Field(kNickname).isFocused());
  for (float t = 0; t < kMove; t += kFrameStep) {
    EXPECT_GE(WorldY(kPanel), raisedForPassword - 1e-4f);
    phone_.Frame();
  }
  EXPECT_NEAR(WorldY(kNickname), 0.8f, 1e-4f);
  EXPECT_EQ(FocusScreenOnInputFieldClass::SelectedItems(phone_.Platform()).size(), 1u);
}

TEST_F(FocusTest, EachDeviceKeepsItsOwnListOfEditedFields) {
  Phone& other = AddPhone("other");
  phone_.Tap(kPassword);
  EXPECT_EQ(FocusScreenOnInputFieldClass::SelectedItems(phone_.Platform()).size(), 1u);
  EXPECT_TRUE(FocusScreenOnInputFieldClass::SelectedItems(other.Platform()).empty());
}

}  // namespace
}  // namespace vesk::testing
