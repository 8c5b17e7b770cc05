// Draws every panel of the login and room selection screens offscreen, into
// PNG files for people to look at (VESK_SCREEN_PICTURES, in the build folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/engine/input_field.h"
#include "platform/engine/text.h"
#include "render/offscreen.h"
#include "screens/login_view.h"
#include "screens/room_options_view.h"
#include "tests/screens/screens_fixture.h"

namespace vesk::testing {
namespace {

using LoginState = LoginView::LoginNavigationState;

// Only the writing of each file is checked. What the picture shows is left to the viewer, so a
// wrong layout does not fail these tests.
class PanelPicturesTest : public ScreensTest {
 protected:
  // The name becomes the file name, so two pictures in the same folder need different names. A
  // failed write is reported with EXPECT, so the remaining pictures are still drawn.
  void Picture(Phone& phone, const std::string& name) {
    const std::filesystem::path folder = VESK_SCREEN_PICTURES;
    std::filesystem::create_directories(folder);
    render::OffscreenRenderer renderer(phone.Platform().AssetsFolder());
    std::string error;
    EXPECT_TRUE(renderer.WritePng(phone.Platform(), folder / (name + ".png"), &error))
        << name << ": " << error;
  }
};

// One phone passes through all the panels, and each picture builds on the state left by the steps
// before it, so moving a step can change later pictures.
TEST_F(PanelPicturesTest, LoginScreen) {
  Phone& phone = AddPhone("phone");
  Picture(phone, "login-onboarding");

  phone.Tap("LoginPage/OnBoardingStep/LoginButton");
  // The animation lasts about a second, so 0.6 s catches both panels on the move, and the second
  // 0.6 s sees it finished before the form is used.
  phone.RunFor(0.6f);
  Picture(phone, "login-onboarding-to-login");
  phone.RunFor(0.6f);
  phone.Field("LoginPage/LoginStep/EmailField").SetText("mira@vesk.test");
  // Six characters are one too few, so the tap brings up the error line and the login panel stays
  // for the picture.
  phone.Field("LoginPage/LoginStep/PasswordField").SetText("secret");
  phone.Tap("LoginPage/LoginStep/LoginButton");
  Picture(phone, "login-login");

  phone.Login().ChangeNavigationState(LoginState::REGISTER);
  phone.Field("LoginPage/RegisterStep/EmailField").SetText("mira@vesk.test");
  phone.Field("LoginPage/RegisterStep/PasswordField").SetText("a long secret");
  // Here only the nickname is wrong, being one character short. It stays in the field, so that the
  // next attempt has three faults.
  phone.Field("LoginPage/RegisterStep/NicknameField").SetText("Mi");
  phone.Tap("LoginPage/RegisterStep/RegisterButton");
  Picture(phone, "login-register");

  // Every wrong field marked at once, then the form raised for the last
  // field, its heading still below the band; then the keyboard on the button.
  phone.Field("LoginPage/RegisterStep/EmailField").SetText("mira@vesk");
  phone.Field("LoginPage/RegisterStep/PasswordField").SetText("");
  phone.Tap("LoginPage/RegisterStep/RegisterButton");
  phone.Tap("LoginPage/RegisterStep/NicknameField");
  // Selects the nickname, so the picture also shows a selection in the raised field.
  phone.Platform().Input().KeyPress(engine::Key::A, {.ctrl = true});
  phone.RunFor(0.3f);
  Picture(phone, "login-register-raised");
  // Relies on the nickname field still having the keyboard: Tab from the last field goes to the
  // register button and sends nothing.
  phone.Press(engine::Key::Tab);
  phone.RunFor(0.3f);
  Picture(phone, "login-register-button-focus");

  phone.Login().ChangeNavigationState(LoginState::FORGOTPASSWORD);
  phone.Field("LoginPage/ForgotPasswordStep/EmailField").SetText("mira@vesk");
  phone.Tap("LoginPage/ForgotPasswordStep/ResetButton");
  Picture(phone, "login-forgot-password");

  // Called directly, so no account or reset request is needed to reach this panel.
  phone.Login().ShowMessage("SUCCESS",
                            "An email has been sent with instructions to recover your password.",
                            true, LoginState::LOGIN);
  phone.Frame();
  Picture(phone, "login-message");

  phone.Login().ChangeNavigationState(LoginState::LOGIN);
  // Switched on by hand, since no request is running that would show it. Going back to the login
  // panel first keeps the message out of the picture.
  phone.Find("LoginPage/LoadingStep")->SetActive(true);
  phone.RunFor(0.5f);
  Picture(phone, "login-loading");
}

TEST_F(PanelPicturesTest, RoomSelectionScreen) {
  Phone& phone = AddPhone("phone");
  RegisterThroughScreens(phone, "mira");
  Picture(phone, "rooms-main");

  phone.Tap("RoomSelectionPage/MainPage/CreateGame");
  phone.RunFor(0.6f);
  // Written straight into the label, which spares the test a service that fails.
  phone.Label("RoomSelectionPage/MainPage/CreateGame/ErrorText").text =
      "An error occured. Please check your internet connection.";
  Picture(phone, "rooms-create");

  phone.Rooms().Hide();
  // Must be set before Show, which uses it to open the join area again and put the error there.
  phone.Rooms().lastOptionPressed = "join";
  phone.Rooms().Show("An error occured. It was impossible to join the room at this time.");
  // Seven digits, one short of a full room code.
  phone.Field("RoomSelectionPage/MainPage/JoinGame/JoinButtons/CodeField").SetText("1234567");
  phone.RunFor(0.6f);
  Picture(phone, "rooms-join");
  // Typing the code: the page raised, the error gone with the fault.
  phone.Tap("RoomSelectionPage/MainPage/JoinGame/JoinButtons/CodeField");
  // Selects the old digits, so that "2468" replaces them instead of being added at the end.
  phone.Press(engine::Key::A, {.ctrl = true});
  phone.Platform().Input().TextInput("2468");
  phone.RunFor(0.3f);
  Picture(phone, "rooms-join-typing");

  phone.Tap("RoomSelectionPage/MainPage/ProfileButton");
  Picture(phone, "rooms-profile");
  // Closes the profile page, which would otherwise still be open when the message is drawn.
  phone.Tap("RoomSelectionPage/ProfilePage/BackButton");

  phone.Rooms().ShowMessage("Room closed", "The owner has closed the room.", true,
                            RoomOptionsView::RoomOptionsNavigationState::MAIN);
  phone.Frame();
  Picture(phone, "rooms-message");

  // Leaves the message before the loading step is switched on by hand, as in the login test.
  phone.Rooms().ChangeNavigationState(RoomOptionsView::RoomOptionsNavigationState::MAIN);
  phone.Find("RoomSelectionPage/LoadingStep")->SetActive(true);
  phone.RunFor(0.5f);
  Picture(phone, "rooms-loading");
}

}  // namespace
}  // namespace vesk::testing
