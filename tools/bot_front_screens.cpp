// How a bot goes through the login and room selection screens: it types into
// the fields as a person does (a tap on the field, the text, Tab to the next
// field, Enter on the last), then waits for the screen's answer.
#include <string>

#include "platform/engine/button.h"
#include "platform/engine/element.h"
#include "platform/engine/input.h"
#include "platform/engine/input_field.h"
#include "platform/engine/platform.h"
#include "platform/engine/text.h"
#include "screens/login_view.h"
#include "screens/room_options_view.h"
#include "tools/bot.h"
#include "tools/screen_reading.h"

namespace vesk::tools {

namespace {

bool Says(engine::Element& screen, std::string_view errorLine, std::string_view fragment) {
  engine::Element* line = screen.Find(errorLine);
  const auto* text = line != nullptr ? line->GetComponent<engine::Text>() : nullptr;
  return text != nullptr && text->text.find(fragment) != std::string::npos;
}

bool Pressable(engine::Element& screen, std::string_view path) {
  return Usable(screen.Find(path));
}

}  // namespace

Bot::Intent Bot::TapAt(engine::Element& screen, std::string_view path) const {
  engine::Element* element = screen.Find(path);
  if (!Shown(element)) return {};
  return {Situation::TAP, element};
}

Bot::Intent Bot::FillForm(engine::Element& screen, const std::vector<FormField>& fields,
                          std::string_view submit) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    engine::Element* element = screen.Find(fields[i].first);
    auto* field = element != nullptr ? element->GetComponent<engine::InputField>() : nullptr;
    if (field == nullptr || !Shown(element)) return {};
    if (field->text() == fields[i].second) continue;
    if (!field->isFocused()) return TapAt(screen, fields[i].first);
    return {Situation::TYPE, element, std::string(fields[i].second), i + 1 == fields.size()};
  }
  if (!Pressable(screen, submit)) return {};
  return Try(TapAt(screen, submit));
}

Bot::Intent Bot::Try(Intent intent) {
  intent.submit = intent.situation != Situation::NONE;
  return intent;
}

void Bot::Type(const Intent& intent) {
  const auto* field = intent.target->GetComponent<engine::InputField>();
  engine::InputQueue& input = Platform().Input();
  // Whatever the field holds goes first: to its end, then erased.
  const std::size_t old = field->text().size();
  for (std::size_t i = 0; i < old; ++i) input.KeyPress(engine::Key::Right);
  for (std::size_t i = 0; i < old; ++i) input.KeyPress(engine::Key::Backspace);
  input.TextInput(intent.text);
  // Enter on the last field sends the form; Tab goes on to the next field.
  input.KeyPress(intent.submit ? engine::Key::Enter : engine::Key::Tab);
}

Bot::Intent Bot::LookAtLogin(LoginView& login) {
  using State = LoginView::LoginNavigationState;
  engine::Element& screen = *login.Self();
  if (Shown(screen.Find("LoadingStep"))) return {};
  switch (login.CurrentState()) {
    case State::ONBOARDING:
      return TapAt(screen,
                   registered_ ? "OnBoardingStep/LoginButton" : "OnBoardingStep/RegisterButton");
    case State::REGISTER:
      // The services kept the account from an earlier run.
      if (Says(screen, "RegisterStep/ErrorText", "already in use")) {
        registered_ = true;
        return Try(TapAt(screen, "RegisterStep/LoginButton"));
      }
      return FillForm(screen,
                      {{"RegisterStep/EmailField", account_.email},
                       {"RegisterStep/PasswordField", account_.password},
                       {"RegisterStep/NicknameField", account_.nickname}},
                      "RegisterStep/RegisterButton");
    case State::LOGIN:
      // The stored account of an automatic login is gone.
      if (Says(screen, "LoginStep/ErrorText", "does not exist")) {
        registered_ = false;
        return Try(TapAt(screen, "LoginStep/RegisterButton"));
      }
      return FillForm(screen,
                      {{"LoginStep/EmailField", account_.email},
                       {"LoginStep/PasswordField", account_.password}},
                      "LoginStep/LoginButton");
    case State::FORGOTPASSWORD:
      return TapAt(screen, "ForgotPasswordStep/LoginButton");
    case State::MESSAGE:
      if (Pressable(screen, "MessageStep/ConfirmButton")) {
        return TapAt(screen, "MessageStep/ConfirmButton");
      }
      return {};
  }
  return {};
}

Bot::Intent Bot::LookAtRoomSelection(RoomOptionsView& rooms) {
  engine::Element& screen = *rooms.Self();
  if (Shown(screen.Find("LoadingStep"))) return {};
  if (rooms.CurrentState() == RoomOptionsView::RoomOptionsNavigationState::MESSAGE) {
    if (Pressable(screen, "MessageStep/ConfirmButton")) {
      return TapAt(screen, "MessageStep/ConfirmButton");
    }
    return {};
  }
  if (Shown(screen.Find("ProfilePage"))) return TapAt(screen, "ProfilePage/BackButton");
  if (leaves) return {};
  // An area opens by a tap on its group; the other one is closed first.
  const bool createOpen = !Pressable(screen, "MainPage/CreateGame");
  const bool joinOpen = !Pressable(screen, "MainPage/JoinGame");
  if (createsRoom_) {
    if (joinOpen) return TapAt(screen, "MainPage/JoinGame/BackButton");
    if (!createOpen) return TapAt(screen, "MainPage/CreateGame");
    if (!Pressable(screen, "MainPage/CreateGame/VeskGameButton")) return {};
    return Try(TapAt(screen, "MainPage/CreateGame/VeskGameButton"));
  }
  if (roomCode.empty()) return {};
  if (createOpen) return TapAt(screen, "MainPage/CreateGame/BackButton");
  if (!joinOpen) return TapAt(screen, "MainPage/JoinGame");
  return FillForm(screen, {{"MainPage/JoinGame/JoinButtons/CodeField", roomCode}},
                  "MainPage/JoinGame/JoinButtons/JoinButton");
}

}  // namespace vesk::tools
