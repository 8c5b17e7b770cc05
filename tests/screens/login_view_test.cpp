/*
 * Drives the login page of a simulated phone with taps, field texts and elapsed time, then reads
 * back the visible panel, error lines, field marks and stored credentials. Answers from the
 * backend take frames to arrive, so a test runs the phone until a visible result appears before it
 * checks the rest. The first move away from onboarding is animated for about a second, and tests
 * that go on to use a form let that time pass first. Credentials and preferences outlive a
 * restart, and the automatic login and logout tests build on that. Most tests share the fixture's
 * service; the last two build their own, because they need one that misbehaves.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/profile_manager.h"
#include "platform/backend/backend_client.h"
#include "platform/engine/input_field.h"
#include "platform/engine/text.h"
#include "platform/engine/toggle.h"
#include "screens/login_view.h"
#include "screens/room_options_view.h"
#include "tests/screens/screens_fixture.h"
#include "records/rules/room_rules.h"

namespace vesk::testing {
namespace {

using State = LoginView::LoginNavigationState;

constexpr const char* kLoginEmail = "LoginPage/LoginStep/EmailField";
constexpr const char* kLoginPassword = "LoginPage/LoginStep/PasswordField";
constexpr const char* kLoginError = "LoginPage/LoginStep/ErrorText";
constexpr const char* kLoading = "LoginPage/LoadingStep";
// Resting height of the blue band once a form panel is in place. It is the same after the animated
// change and after an immediate one, so both kinds of test compare against it.
constexpr float kFormBandY = 1403.292f;

class LoginViewTest : public ScreensTest {
 protected:
  bool Active(Phone& phone, const char* path) { return phone.Find(path)->activeSelf(); }
  float LocalY(Phone& phone, const char* path) { return phone.Find(path)->localPosition().y; }

  // Gives nullopt for a key that is not stored, which lets a test tell a removed password from an
  // empty one.
  std::optional<std::string> Stored(Phone& phone, const std::string& key) {
    return phone.Platform().Credentials().Get(key);
  }

  // Goes straight to the service, so the account exists while the phone still has no stored
  // credentials. The ASSERT only leaves this helper: after a failure the calling test records the
  // error but runs on.
  void CreateAccount(const std::string& email) {
    ASSERT_TRUE(service_->CreateAccount(email, kPassword).Succeeded());
  }
};

// The panels are checked for being inactive, not just out of sight, because a panel that waits
// below the screen could still be active. A null mark means that the field shows none, neither
// right nor wrong.
TEST_F(LoginViewTest, AFirstStartShowsOnboardingWithEmptyLoginFields) {
  Phone& phone = AddPhone("phone");
  ASSERT_TRUE(phone.Login().IsShown());
  EXPECT_EQ(phone.Login().CurrentState(), State::ONBOARDING);
  EXPECT_TRUE(Active(phone, "LoginPage/OnBoardingStep"));
  for (const char* panel : {"LoginPage/LoginStep", "LoginPage/RegisterStep",
                            "LoginPage/ForgotPasswordStep", "LoginPage/MessageStep", kLoading}) {
    EXPECT_FALSE(Active(phone, panel)) << panel;
  }
  EXPECT_EQ(phone.Field(kLoginEmail).text(), "");
  EXPECT_EQ(phone.Mark(kLoginEmail), nullptr);
  EXPECT_EQ(phone.Mark(kLoginPassword), nullptr);
}

TEST_F(LoginViewTest, MarksFollowTheRulesAsTheUserTypes) {
  Phone& phone = AddPhone("phone");
  struct Case {
    const char* field;
    std::string text;
    bool on;
  };
  // The cases sit on both sides of each limit: six characters fail and seven pass, two fail and
  // three pass. The emoji rows pin down how length is counted. Three emoji are 12 UTF-8 bytes and
  // 3 code points but 6 UTF-16 units, and they fail; one more letter makes 7 units, and they pass,
  // though that is only 4 code points. The "a" stands in a literal of its own because a hex escape
  // takes in every hex digit that follows, so "\x80a" would be read as one escape.
  const Case cases[] = {
      {"LoginPage/RegisterStep/PasswordField", "123456", false},
      {"LoginPage/RegisterStep/PasswordField", "1234567", true},
      {"LoginPage/RegisterStep/PasswordField", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
       false},
      {"LoginPage/RegisterStep/PasswordField",
       "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
       "a",
       true},
      {"LoginPage/RegisterStep/NicknameField", "Mi", false},
      {"LoginPage/RegisterStep/NicknameField", "Mia", true},
      {"LoginPage/ForgotPasswordStep/EmailField", "mira@vesk", false},
      {"LoginPage/ForgotPasswordStep/EmailField", "mira@vesk.io", true},
  };
  // Texts are set while onboarding is still the current panel, so the marks must work on forms
  // that are not showing. Clearing the field afterwards checks the empty case and leaves nothing
  // for the next row on the same field.
  for (const Case& c : cases) {
    phone.Field(c.field).SetText(c.text);
    const engine::Toggle* mark = phone.Mark(c.field);
    ASSERT_NE(mark, nullptr) << c.field << " \"" << c.text << '"';
    EXPECT_EQ(mark->isOn(), c.on) << c.field << " \"" << c.text << '"';
    phone.Field(c.field).SetText("");
    EXPECT_EQ(phone.Mark(c.field), nullptr) << "an empty field hides its mark";
  }
}

TEST_F(LoginViewTest, OnlyTheFirstChangeFromOnboardingIsAnimated) {
  Phone& phone = AddPhone("phone");
  // The resting places are read before the tap, since both panels move during the animation and
  // must come back to exactly these heights.
  const float onboardingY = LocalY(phone, "LoginPage/OnBoardingStep");
  const float loginY = LocalY(phone, "LoginPage/LoginStep");
  phone.Tap("LoginPage/OnBoardingStep/LoginButton");
  EXPECT_EQ(phone.Login().CurrentState(), State::LOGIN);
  // Half a second is about midway: onboarding has dropped by more than 1900 units, while the login
  // panel is still that far below its place. The next 0.55 s bring the total to 1.05 s, by which
  // time the whole change must be over.
  phone.RunFor(0.5f);
  EXPECT_GT(LocalY(phone, "LoginPage/TopBlueBG"), 1403);  // the band has risen
  EXPECT_LT(LocalY(phone, "LoginPage/OnBoardingStep"), onboardingY - 1900);
  EXPECT_LT(LocalY(phone, "LoginPage/LoginStep"), loginY - 1900);  // not yet on its way
  phone.RunFor(0.55f);
  EXPECT_FALSE(Active(phone, "LoginPage/OnBoardingStep"));
  // Onboarding is hidden and also put back at its starting height, so that it appears in the right
  // place when it is shown again, for instance after a logout.
  EXPECT_FLOAT_EQ(LocalY(phone, "LoginPage/OnBoardingStep"), onboardingY);
  EXPECT_FLOAT_EQ(LocalY(phone, "LoginPage/LoginStep"), loginY);

  // No time is run after this tap, so the panels must swap at once with the band already at its
  // final height.
  phone.Tap("LoginPage/LoginStep/RegisterButton");
  EXPECT_TRUE(Active(phone, "LoginPage/RegisterStep"));
  EXPECT_FALSE(Active(phone, "LoginPage/LoginStep"));
  EXPECT_FLOAT_EQ(LocalY(phone, "LoginPage/TopBlueBG"), kFormBandY);
}

TEST_F(LoginViewTest, ASecondTapDuringTheAnimationStillEndsWithThePanelInPlace) {
  Phone& phone = AddPhone("phone");
  const float loginY = LocalY(phone, "LoginPage/LoginStep");
  phone.Tap("LoginPage/OnBoardingStep/LoginButton");
  // At 0.2 s the onboarding button can still be tapped, so the change is asked for twice. If the
  // second request took the half-moved positions for the resting ones, the panel would end in the
  // wrong place. The 1.1 s that follow cover a full animation counted from the second tap.
  phone.RunFor(0.2f);
  phone.Tap("LoginPage/OnBoardingStep/LoginButton");  // it is still on its way down
  phone.RunFor(1.1f);
  EXPECT_TRUE(Active(phone, "LoginPage/LoginStep"));
  EXPECT_FALSE(Active(phone, "LoginPage/OnBoardingStep"));
  EXPECT_FLOAT_EQ(LocalY(phone, "LoginPage/LoginStep"), loginY);
  EXPECT_FLOAT_EQ(LocalY(phone, "LoginPage/TopBlueBG"), kFormBandY);
}

TEST_F(LoginViewTest, EachFailureShowsItsMessageInItsPanel) {
  CreateAccount("mira@vesk.test");
  Phone& phone = AddPhone("phone");
  phone.Tap("LoginPage/OnBoardingStep/LoginButton");
  phone.RunFor(1.1f);
  const std::string wrongEmail = "The provided email is not correct. Please input a valid email.";
  const std::string wrongPassword =
      "The provided password is not correct. Please input a valid password with at least 7 "
      "characters.";
  const std::string noAccount = "The provided account does not exist.";
  struct Case {
    State panel;
    std::string email;
    std::string password;
    std::string nickname;
    bool failNextWrite;
    std::string message;
  };
  const Case cases[] = {
      {State::LOGIN, "mira@vesk.test", "not the password", "", false,
       "The provided password does not match the one associated with this account."},
      {State::LOGIN, "tom@vesk.test", kPassword, "", false, noAccount},
      {State::LOGIN, "mira@vesk", kPassword, "", false, wrongEmail},
      {State::LOGIN, "mira@vesk.test", "123456", "", false, wrongPassword},
      {State::REGISTER, "MIRA@vesk.test", kPassword, "Mira", false,
       "This email address is already in use. Try login instead."},
      {State::REGISTER, "mira@", kPassword, "Mira", false, wrongEmail},
      {State::REGISTER, "tom@vesk.test", "123456", "Tom", false, wrongPassword},
      {State::REGISTER, "tom@vesk.test", kPassword, "To", false,
       "The provided nickname is too short. Please input a nickname longer than 2 characters."},
      {State::REGISTER, "tom@vesk.test", kPassword, "Tom", true,
       "An error occured. Please check your internet connection."},
      {State::FORGOTPASSWORD, "nobody@vesk.test", "", "", false, noAccount},
      {State::FORGOTPASSWORD, "tom at vesk.test", "", "", false, wrongEmail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    phone.Login().ChangeNavigationState(c.panel);
    const std::string step = c.panel == State::LOGIN      ? "LoginPage/LoginStep"
                             : c.panel == State::REGISTER ? "LoginPage/RegisterStep"
                                                          : "LoginPage/ForgotPasswordStep";
    phone.Field(step + "/EmailField").SetText(c.email);
    if (c.panel != State::FORGOTPASSWORD) phone.Field(step + "/PasswordField").SetText(c.password);
    if (c.panel == State::REGISTER) phone.Field(step + "/NicknameField").SetText(c.nickname);
    // Armed just before the tap, so that the write that fails is the one this registration causes.
    if (c.failNextWrite) service_->FailNextWrite("disk full");
    engine::Text& errorLine = phone.Label(step + "/ErrorText");
    // Rows on the same panel share this line. A message left by the row before would end the wait
    // below at once, and the old text would be compared.
    errorLine.text.clear();
    const std::string button = c.panel == State::LOGIN      ? "/LoginButton"
                               : c.panel == State::REGISTER ? "/RegisterButton"
                                                            : "/ResetButton";
    phone.Tap(step + button);
    ASSERT_TRUE(phone.RunUntil([&] { return !errorLine.text.empty(); }));
    EXPECT_EQ(errorLine.text, c.message);
    EXPECT_FALSE(Active(phone, kLoading));
    EXPECT_EQ(phone.Login().CurrentState(), c.panel);
  }
  EXPECT_EQ(Stored(phone, "Email"), std::nullopt) << "a failed login stores nothing";
}

TEST_F(LoginViewTest, APasswordResetEndsWithTheMessagePanel) {
  CreateAccount("mira@vesk.test");
  Phone& phone = AddPhone("phone");
  phone.Login().ChangeNavigationState(State::FORGOTPASSWORD);
  phone.Field("LoginPage/ForgotPasswordStep/EmailField").SetText("mira@vesk.test");
  phone.Tap("LoginPage/ForgotPasswordStep/ResetButton");
  // The panel changes only when the service has answered, so the wait is on the state and not on a
  // fixed time.
  ASSERT_TRUE(phone.RunUntil([&] { return phone.Login().CurrentState() == State::MESSAGE; }));
  EXPECT_EQ(phone.Label("LoginPage/MessageStep/TitleText").text, "SUCCESS");
  EXPECT_EQ(phone.Label("LoginPage/MessageStep/Description").text,
            "An email has been sent with instructions to recover your password.");
  EXPECT_FALSE(Active(phone, kLoading));
  // Confirming leads to the login panel, not back to the reset form where the request began.
  phone.Tap("LoginPage/MessageStep/ConfirmButton");
  EXPECT_EQ(phone.Login().CurrentState(), State::LOGIN);
  EXPECT_TRUE(Active(phone, "LoginPage/LoginStep"));
}

TEST_F(LoginViewTest, RegistrationThenLoginEndsInRoomSelectionWithTheNickname) {
  Phone& phone = AddPhone("phone");
  RegisterThroughScreens(phone, "mira");
  EXPECT_FALSE(phone.Login().IsShown());
  EXPECT_EQ(phone.Label("RoomSelectionPage/ProfilePage/UsernameText").text, "mira");
  EXPECT_EQ(phone.Label("RoomSelectionPage/ProfilePage/EmailText").text, "mira@vesk.test");
  EXPECT_EQ(phone.Label("RoomSelectionPage/ProfilePage/VersionText").text, "V 0.1");
  EXPECT_EQ(Stored(phone, "Email"), "mira@vesk.test");
  EXPECT_EQ(Stored(phone, "Password"), kPassword);
  // The login that follows a registration already counts as the first one. The rating test below
  // starts from this 1.
  EXPECT_EQ(phone.Platform().Preferences().GetInt("GameOpened"), 1);
  EXPECT_FALSE(phone.Logged(kPassword)) << "the password never reaches the log";
}

TEST_F(LoginViewTest, LaterStartsLogInByThemselvesAndEveryThirdLoginAsksForARating) {
  Phone* phone = &AddPhone("phone");
  RegisterThroughScreens(*phone, "mira");
  // Registration was login one, so the first restart is login two and asks for nothing, and the
  // second is login three and asks once. The counter then starts again from 0.
  const int expectedRequests[] = {0, 1};
  for (int start = 0; start < 2; ++start) {
    // Restart hands back the phone to use from here on, hence a pointer that can be moved on to
    // it.
    phone = &Restart(*phone);
    ASSERT_TRUE(phone->RunUntil([&] { return phone->Rooms().IsShown(); }));
    EXPECT_EQ(phone->Label("RoomSelectionPage/ProfilePage/UsernameText").text, "mira");
    EXPECT_EQ(phone->Platform().Review().requestCount(), expectedRequests[start]);
  }
  engine::Preferences& preferences = phone->Platform().Preferences();
  EXPECT_EQ(preferences.GetInt("GameOpened"), 0);
  EXPECT_EQ(preferences.GetInt("ShowReview"), 0);
  // Showing the room screen again is not a login, so it must not bring up a second request.
  phone->Rooms().Hide();
  phone->Rooms().Show();
  EXPECT_EQ(phone->Platform().Review().requestCount(), 1) << "asked once only";
}

TEST_F(LoginViewTest, AFailedAutomaticLoginKeepsTheStoredTextsAndShowsWhy) {
  CreateAccount("mira@vesk.test");
  Phone* phone = &AddPhone("phone");
  // The credentials are planted before the restart because the automatic login happens at the
  // start. The old password is long enough to pass the form's own rule, so it is the service that
  // turns it down.
  phone->Platform().Credentials().Set("Email", "mira@vesk.test");
  phone->Platform().Credentials().Set("Password", "an old password");
  phone = &Restart(*phone);
  EXPECT_EQ(phone->Login().CurrentState(), State::LOGIN);
  ASSERT_TRUE(phone->RunUntil([&] { return !phone->Label(kLoginError).text.empty(); }));
  // The extra second would expose a late change that wiped the message or left the login panel.
  phone->RunFor(1);
  EXPECT_EQ(phone->Label(kLoginError).text,
            "The provided password does not match the one associated with this account.");
  EXPECT_TRUE(Active(*phone, "LoginPage/LoginStep"));
  EXPECT_EQ(phone->Field(kLoginEmail).text(), "mira@vesk.test");
  EXPECT_EQ(phone->Field(kLoginPassword).text(), "an old password");
  EXPECT_EQ(Stored(*phone, "Password"), "an old password");
  EXPECT_FALSE(phone->Logged("an old password"));
}

TEST_F(LoginViewTest, LogoutSignsOutAndTheNextStartShowsOnboardingWithTheEmail) {
  Phone* phone = &AddPhone("phone");
  RegisterThroughScreens(*phone, "mira");
  phone->Tap("RoomSelectionPage/MainPage/ProfileButton");
  phone->Tap("RoomSelectionPage/ProfilePage/LogoutButton");
  EXPECT_FALSE(phone->Rooms().IsShown());
  ASSERT_TRUE(phone->Login().IsShown());
  EXPECT_EQ(phone->Login().CurrentState(), State::ONBOARDING);
  EXPECT_FALSE(phone->Login().SkipAutomatedLogin);
  EXPECT_FALSE(phone->Profile().signedInUser());
  EXPECT_FALSE(phone->Instance().Backend().CurrentUser());
  EXPECT_EQ(Stored(*phone, "Email"), "mira@vesk.test");
  // Removing the password while keeping the e-mail is what stops the next automatic login yet
  // still fills in the address.
  EXPECT_EQ(Stored(*phone, "Password"), std::nullopt);
  EXPECT_EQ(phone->Field(kLoginEmail).text(), "mira@vesk.test");
  EXPECT_EQ(phone->Field(kLoginPassword).text(), "");
  // A prefilled address gets its mark just as a typed one does.
  ASSERT_NE(phone->Mark(kLoginEmail), nullptr);
  EXPECT_TRUE(phone->Mark(kLoginEmail)->isOn());

  // An automatic login would have left the onboarding panel at once.
  phone = &Restart(*phone);
  ASSERT_TRUE(phone->Login().IsShown());
  EXPECT_EQ(phone->Login().CurrentState(), State::ONBOARDING);
  EXPECT_FALSE(Active(*phone, kLoading));
  EXPECT_FALSE(phone->Profile().signedInUser());
  EXPECT_FALSE(phone->Instance().Backend().CurrentUser());
  EXPECT_EQ(phone->Field(kLoginEmail).text(), "mira@vesk.test");
  EXPECT_EQ(phone->Field(kLoginPassword).text(), "");

  // Logging in by hand stores the password again, so automatic login works from the next start on.
  LogInThroughScreens(*phone, "mira@vesk.test", kPassword);
  EXPECT_TRUE(phone->Rooms().IsShown());
  EXPECT_EQ(Stored(*phone, "Password"), kPassword);
}

// A sign-in the service calls off counts as no failure; the screen must not
// go on as the account that was signed in before.
TEST_F(LoginViewTest, ALoginFailingAfterARegistrationShowsItsMessageOnTheLoginPanel) {
  // A backend that publishes no invitation text: the login step after the
  // registration fails to fetch it.
  services::backend::ServiceSettings settings;
  settings.rules = std::make_shared<RoomRules>();
  // A folder of its own keeps this service's accounts apart from those of the fixture's service.
  settings.dataFolder = folder_ / "textless-service";
  settings.minimumPasswordHashCost = true;
  settings.shareText = "";
  settings.log = [](std::string_view) {};
  services::backend::Service textless(settings);
  // Declared after the service, so it is destroyed first and the service outlives the phone that
  // refers to it.
  Phone phone(textless, video_, FolderOf("phone"), "phone", 1);
  phone.Frame();
  phone.Tap("LoginPage/OnBoardingStep/RegisterButton");
  phone.RunFor(1.1f);
  phone.Field("LoginPage/RegisterStep/EmailField").SetText("mira@vesk.test");
  phone.Field("LoginPage/RegisterStep/PasswordField").SetText(kPassword);
  phone.Field("LoginPage/RegisterStep/NicknameField").SetText("Mira");
  phone.Tap("LoginPage/RegisterStep/RegisterButton");
  // The wait is on the login panel's line although the button was on the registration panel: the
  // account was created, and only the step after it failed.
  ASSERT_TRUE(phone.RunUntil([&] { return !phone.Label(kLoginError).text.empty(); }));
  EXPECT_EQ(phone.Login().CurrentState(), State::LOGIN);
  EXPECT_TRUE(Active(phone, "LoginPage/LoginStep"));
  EXPECT_FALSE(Active(phone, kLoading));
  EXPECT_EQ(phone.Label(kLoginError).text,
            "An error occured. Please check your internet connection and ensure you're "
            "credentials are correct.");
  // The address typed for the registration is carried over, so the user can try again without
  // retyping it.
  EXPECT_EQ(phone.Field(kLoginEmail).text(), "mira@vesk.test");
}

TEST_F(LoginViewTest, ACancelledSignInEndsWithTheGeneralMessage) {
  services::backend::ServiceSettings settings;
  settings.rules = std::make_shared<RoomRules>();
  settings.dataFolder = folder_ / "lost-service";
  settings.minimumPasswordHashCost = true;
  settings.log = [](std::string_view) {};
  // Held by pointer because the test has to destroy the service while the phone is still running.
  auto lost = std::make_unique<services::backend::Service>(settings);
  auto phone = std::make_unique<Phone>(*lost, video_, FolderOf("phone"), "phone", 1);
  phone->Frame();
  RegisterThroughScreens(*phone, "mira");
  phone->Tap("RoomSelectionPage/MainPage/ProfileButton");
  phone->Tap("RoomSelectionPage/ProfilePage/LogoutButton");

  lost->SetSilent(true);
  phone->Tap("LoginPage/OnBoardingStep/LoginButton");
  phone->RunFor(1.1f);
  phone->Field(kLoginEmail).SetText("tom@vesk.test");
  phone->Field(kLoginPassword).SetText(kPassword);
  phone->Tap("LoginPage/LoginStep/LoginButton");
  ASSERT_TRUE(Active(*phone, kLoading));
  const float turned = phone->Find("LoginPage/LoadingStep/Wheel")->localEulerAngles().z;
  phone->RunFor(2);
  // The wheel turns 45 degrees a second, so two seconds make 90, give or take one degree. It also
  // shows that the screen keeps running while it waits.
  EXPECT_NEAR(phone->Find("LoginPage/LoadingStep/Wheel")->localEulerAngles().z - turned, 90, 1);

  lost.reset();  // the held sign-in ends as cancelled
  ASSERT_TRUE(phone->RunUntil([&] { return !Active(*phone, kLoading); }));
  EXPECT_EQ(phone->Label(kLoginError).text,
            "An error occured. Please check your internet connection and ensure you're "
            "credentials are correct.");
  EXPECT_FALSE(phone->Rooms().IsShown());
  // The address is stored only by a login that succeeds, so the one from the earlier session
  // remains.
  EXPECT_EQ(Stored(*phone, "Email"), "mira@vesk.test");
  phone.reset();
}

}  // namespace
}  // namespace vesk::testing
