// The keyboard on the front screens: the Tab order of each form and back with
// Shift+Tab, Enter that sends a form from any field, Tab that never does,
// Escape on the popups, Ctrl+A; and the error lines that follow the fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/project_client.h"
#include "app/view_manager.h"
#include "platform/engine/input_field.h"
#include "platform/engine/text.h"
#include "platform/engine/toggle.h"
#include "room_screen/game_room_view.h"
#include "screens/login_view.h"
#include "screens/room_options_view.h"
#include "screens/start_game_question_view.h"
#include "tests/screens/screens_fixture.h"

namespace vesk::testing {
namespace {

using LoginState = LoginView::LoginNavigationState;
using RoomsState = RoomOptionsView::RoomOptionsNavigationState;

constexpr engine::KeyModifiers kShift{.shift = true};
constexpr engine::KeyModifiers kCtrl{.ctrl = true};
// Long enough for a form's raise or fall, or an area's slide, to end.
constexpr float kSettle = 0.6f;

constexpr const char* kLogin = "LoginPage/LoginStep/";
constexpr const char* kRegister = "LoginPage/RegisterStep/";
constexpr const char* kJoin = "RoomSelectionPage/MainPage/JoinGame/";
constexpr const char* kCodeField = "RoomSelectionPage/MainPage/JoinGame/JoinButtons/CodeField";
constexpr const char* kJoinError = "RoomSelectionPage/MainPage/JoinGame/JoinButtons/ErrorText";

const std::string kEmailMessage = "The provided email is not correct. Please input a valid email.";
const std::string kPasswordMessage =
    "The provided password is not correct. Please input a valid password with at least 7 "
    "characters.";
const std::string kNicknameMessage =
    "The provided nickname is too short. Please input a nickname longer than 2 characters.";

std::string In(const char* panel, const char* child) {
  return std::string(panel) + child;
}

class KeyboardTest : public ScreensTest {
 protected:
  // A phone on the login or the registration panel, the animation over.
  Phone& OnPanel(LoginState state) {
    Phone& phone = AddPhone(state == LoginState::LOGIN ? "login" : "registration");
    phone.Tap(state == LoginState::LOGIN ? "LoginPage/OnBoardingStep/LoginButton"
                                         : "LoginPage/OnBoardingStep/RegisterButton");
    phone.RunFor(1.1f);
    return phone;
  }

  // A signed-in phone on the room selection screen, with the join area open.
  Phone& OnJoinArea() {
    Phone& phone = AddPhone("rooms");
    RegisterThroughScreens(phone, "mira");
    phone.Tap("RoomSelectionPage/MainPage/JoinGame");
    phone.RunFor(kSettle);
    return phone;
  }

  static void Press(Phone& phone, engine::Key key, engine::KeyModifiers modifiers = {}) {
    phone.Press(key, modifiers);
    phone.RunFor(kSettle);
  }
};

TEST_F(KeyboardTest, TabGoesRoundEachFormAndShiftTabGoesBack) {
  struct Case {
    const char* what;
    std::vector<std::string> order;  // from nothing focused, round to the first again
  };
  const Case login{
      "login",
      {In(kLogin, "EmailField"), In(kLogin, "PasswordField"), In(kLogin, "LoginButton"),
       In(kLogin, "ForgotPasswordButton"), In(kLogin, "RegisterButton")}};
  const Case registration{
      "registration",
      {In(kRegister, "EmailField"), In(kRegister, "PasswordField"), In(kRegister, "NicknameField"),
       In(kRegister, "RegisterButton"), In(kRegister, "LoginButton")}};
  // The profile button and the create area stay reachable beside the open
  // join area; the buttons of the closed create area are not.
  const Case rooms{
      "room selection",
      {"RoomSelectionPage/MainPage/ProfileButton", "RoomSelectionPage/MainPage/CreateGame",
       In(kJoin, "BackButton"), kCodeField, In(kJoin, "JoinButtons/JoinButton")}};

  const auto walk = [](Phone& phone, const Case& c) {
    SCOPED_TRACE(c.what);
    const std::size_t n = c.order.size();
    for (std::size_t i = 0; i <= n; ++i) {
      Press(phone, engine::Key::Tab);
      EXPECT_EQ(phone.KeyboardFocus(), c.order[i % n]) << "Tab " << i + 1;
    }
    for (std::size_t i = 1; i <= n; ++i) {
      Press(phone, engine::Key::Tab, kShift);
      EXPECT_EQ(phone.KeyboardFocus(), c.order[(2 * n - i) % n]) << "Shift+Tab " << i;
    }
  };
  walk(OnPanel(LoginState::LOGIN), login);
  Phone& phone = OnPanel(LoginState::REGISTER);
  walk(phone, registration);
  walk(OnJoinArea(), rooms);
}

TEST_F(KeyboardTest, TabFromTheLastFieldGoesToTheSubmitButtonAndNeverSends) {
  struct Case {
    const char* what;
    std::string lastField;
    std::string submitButton;
    std::string errorLine;
  };
  Phone& login = OnPanel(LoginState::LOGIN);
  Phone& registration = OnPanel(LoginState::REGISTER);
  Phone& rooms = OnJoinArea();
  struct Form {
    Phone& phone;
    Case c;
  };
  const Form forms[] = {
      {login,
       {"login", In(kLogin, "PasswordField"), In(kLogin, "LoginButton"), In(kLogin, "ErrorText")}},
      {registration,
       {"registration", In(kRegister, "NicknameField"), In(kRegister, "RegisterButton"),
        In(kRegister, "ErrorText")}},
      {rooms, {"room code", kCodeField, In(kJoin, "JoinButtons/JoinButton"), kJoinError}},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.c.what);
    Phone& phone = form.phone;
    phone.Type(form.c.lastField, "12");  // wrong in every form: a send would say so
    Press(phone, engine::Key::Tab);
    EXPECT_EQ(phone.KeyboardFocus(), form.c.submitButton);
    EXPECT_EQ(phone.Label(form.c.errorLine).text, "");
    // Enter on the button sends the form.
    Press(phone, engine::Key::Enter);
    EXPECT_NE(phone.Label(form.c.errorLine).text, "");
  }
}

TEST_F(KeyboardTest, EnterSendsTheLoginFromAnyFieldAndTheFieldKeepsTheKeyboard) {
  Phone& phone = OnPanel(LoginState::LOGIN);
  const std::string email = In(kLogin, "EmailField");
  phone.Type(email, "mira@vesk");
  Press(phone, engine::Key::Enter);
  // Both wrong fields at once, the empty password too.
  EXPECT_EQ(phone.Label(In(kLogin, "ErrorText")).text, kEmailMessage + "\n" + kPasswordMessage);
  ASSERT_NE(phone.Mark(In(kLogin, "PasswordField")), nullptr);
  EXPECT_FALSE(phone.Mark(In(kLogin, "PasswordField"))->isOn());
  EXPECT_EQ(phone.KeyboardFocus(), email);

  // Ctrl+A, and the typing replaces the e-mail; its message goes at once.
  Press(phone, engine::Key::A, kCtrl);
  phone.Platform().Input().TextInput("mira@vesk.test");
  phone.Frame();
  EXPECT_EQ(phone.Field(email).text(), "mira@vesk.test");
  EXPECT_EQ(phone.Label(In(kLogin, "ErrorText")).text, kPasswordMessage);
}

TEST_F(KeyboardTest, RegistrationMarksEveryWrongFieldAndEachMessageGoesWithItsFault) {
  Phone& phone = OnPanel(LoginState::REGISTER);
  const std::string error = In(kRegister, "ErrorText");
  phone.Type(In(kRegister, "EmailField"), "mira@vesk");
  phone.Type(In(kRegister, "NicknameField"), "Mi");
  Press(phone, engine::Key::Enter);
  EXPECT_EQ(phone.Label(error).text,
            kEmailMessage + "\n" + kPasswordMessage + "\n" + kNicknameMessage);
  for (const char* field : {"EmailField", "PasswordField", "NicknameField"}) {
    SCOPED_TRACE(field);
    ASSERT_NE(phone.Mark(In(kRegister, field)), nullptr);
    EXPECT_FALSE(phone.Mark(In(kRegister, field))->isOn());
  }
  EXPECT_FALSE(phone.Find("LoginPage/LoadingStep")->activeSelf());

  // A character more makes the nickname valid: its message goes, at once.
  phone.Platform().Input().TextInput("r");
  phone.Frame();
  EXPECT_EQ(phone.Label(error).text, kEmailMessage + "\n" + kPasswordMessage);
  // A password still too short keeps its message.
  phone.Type(In(kRegister, "PasswordField"), "secret");
  EXPECT_EQ(phone.Label(error).text, kEmailMessage + "\n" + kPasswordMessage);
  phone.Platform().Input().TextInput("s");
  phone.Frame();
  EXPECT_EQ(phone.Label(error).text, kEmailMessage);
}

TEST_F(KeyboardTest, EnterInTheRoomCodeFieldJoins) {
  StoreRoom("24681357", "waiting", 1);
  Phone& phone = OnJoinArea();
  phone.Type(kCodeField, "2468135");
  Press(phone, engine::Key::Enter);
  EXPECT_EQ(phone.Label(kJoinError).text, "Input a valid Room Code of exactly 8 numbers.");
  // The field kept the keyboard: the next keys land in it.
  phone.Platform().Input().TextInput("7");
  phone.Frame();
  EXPECT_EQ(phone.Field(kCodeField).text(), "24681357");
  EXPECT_EQ(phone.Label(kJoinError).text, "");
  phone.Press(engine::Key::Enter);
  ASSERT_TRUE(phone.RunUntil([&] { return phone.GameRoom().Self() != nullptr; }));
  EXPECT_EQ(phone.Rooms().lastOptionPressed, "join");
}

TEST_F(KeyboardTest, EscapeClosesTheOpenPopup) {
  Phone& phone = OnJoinArea();
  RoomOptionsView& rooms = phone.Rooms();
  const auto active = [&](const char* path) { return phone.Find(path)->activeSelf(); };

  // The profile page over the open join area goes first, then the area.
  phone.Tap("RoomSelectionPage/MainPage/ProfileButton");
  Press(phone, engine::Key::Escape);
  EXPECT_FALSE(active("RoomSelectionPage/ProfilePage"));
  EXPECT_TRUE(active("RoomSelectionPage/MainPage/JoinGame/JoinButtons"));
  Press(phone, engine::Key::Escape);
  EXPECT_FALSE(active("RoomSelectionPage/MainPage/JoinGame/JoinButtons"));
  // Nothing open: Escape changes nothing.
  Press(phone, engine::Key::Escape);
  EXPECT_EQ(rooms.CurrentState(), RoomsState::MAIN);
  EXPECT_FALSE(active("RoomSelectionPage/MainPage/CreateGame/BackButton"));

  phone.Tap("RoomSelectionPage/MainPage/CreateGame");
  phone.RunFor(kSettle);
  Press(phone, engine::Key::Escape);
  EXPECT_FALSE(active("RoomSelectionPage/MainPage/CreateGame/BackButton"));

  rooms.ShowMessage("Room closed", "The owner has closed the room.", true, RoomsState::MAIN);
  Press(phone, engine::Key::Escape);
  EXPECT_EQ(rooms.CurrentState(), RoomsState::MAIN);

  // The start question: Escape answers "No", then closes the follow-up.
  auto* question =
      phone.Instance().Client()->GetManager<ViewManager>().GetView<StartGameQuestionView>();
  ASSERT_NE(question, nullptr);
  bool started = false;
  question->Show([&] { started = true; });
  Press(phone, engine::Key::Tab);
  EXPECT_EQ(phone.KeyboardFocus(), "StartGameQuestionPopup/FirstQuestion/ButtonsHolder/NoButton");
  Press(phone, engine::Key::Escape);
  ASSERT_NE(question->Self(), nullptr);
  EXPECT_TRUE(phone.Find("StartGameQuestionPopup/SecondQuestion")->activeSelf());
  Press(phone, engine::Key::Escape);
  EXPECT_EQ(question->Self(), nullptr);
  EXPECT_FALSE(started);
}

TEST_F(KeyboardTest, EscapeAcknowledgesTheLoginMessage) {
  Phone& phone = OnPanel(LoginState::LOGIN);
  phone.Login().ShowMessage("SUCCESS", "An email has been sent.", true, LoginState::LOGIN);
  Press(phone, engine::Key::Escape);
  EXPECT_EQ(phone.Login().CurrentState(), LoginState::LOGIN);
  EXPECT_TRUE(phone.Find("LoginPage/LoginStep")->activeSelf());
}

}  // namespace
}  // namespace vesk::testing
