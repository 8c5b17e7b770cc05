// The login screen's flows: login, registration, password reset, and what a
// successful login starts.
#include <algorithm>
#include <cctype>

#include "app/profile_manager.h"
#include "app/project_client.h"
#include "app/view_manager.h"
#include "backend/network_controller.h"
#include "platform/engine/input_field.h"
#include "platform/engine/main_thread_queue.h"
#include "platform/engine/platform.h"
#include "platform/engine/text.h"
#include "screens/input_rules.h"
#include "screens/login_view.h"
#include "screens/room_options_view.h"

namespace vesk {

namespace {

constexpr std::string_view kWrongEmailMessage =
    "The provided email is not correct. Please input a valid email.";
constexpr std::string_view kWrongPasswordMessage =
    "The provided password is not correct. Please input a valid password with at least 7 "
    "characters.";
constexpr std::string_view kNoAccountMessage = "The provided account does not exist.";

// The "Wrong Email" and "Wrong Password" keys are the same texts BuildForms gives to the rules, so
// a change of spelling has to be made in both places.
constexpr FailureRow kLoginTable[] = {
    {"The password is invalid",
     "The provided password does not match the one associated with this account."},
    {"There is no user record", kNoAccountMessage},
    {"Wrong Email", kWrongEmailMessage},
    {"Wrong Password", kWrongPasswordMessage},
    {"",
     "An error occured. Please check your internet connection and ensure you're credentials are "
     "correct."},
};

constexpr FailureRow kRegisterTable[] = {
    {"The email address is already in use",
     "This email address is already in use. Try login instead."},
    {"Wrong Email", kWrongEmailMessage},
    {"Wrong Password", kWrongPasswordMessage},
    {"Wrong Nickname",
     "The provided nickname is too short. Please input a nickname longer than 2 characters."},
    {"", "An error occured. Please check your internet connection."},
};

constexpr FailureRow kForgotTable[] = {
    {"There is no user record", kNoAccountMessage},
    {"Wrong Email", kWrongEmailMessage},
    {"",
     "An error occured. Please check your internet connection and ensure you've provided a valid "
     "email address."},
};

// Compares ignoring letter case, so "A" equals "a". The four-iterator form of std::equal also
// returns false for different lengths. The casts matter because std::tolower is undefined for a
// negative char.
bool SameEmail(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

// Runs at the end of Build, because it dereferences the error texts and keeps the field pointers
// of the current template instance.
void LoginView::BuildForms() {
  loginForm_ = FormCheck(*_loginErrorText,
                         {{_loginEmailField, ValidateEmail, "Wrong Email"},
                          {_loginPasswordField, PasswordRule, "Wrong Password"}},
                         kLoginTable);
  registerForm_ = FormCheck(*_registerErrorText,
                            {{_registerEmailField, ValidateEmail, "Wrong Email"},
                             {_registerPasswordField, PasswordRule, "Wrong Password"},
                             {_registerNicknameField, NicknameRule, "Wrong Nickname"}},
                            kRegisterTable);
  forgotForm_ = FormCheck(*_forgotErrorText, {{_forgotEmailField, ValidateEmail, "Wrong Email"}},
                          kForgotTable);
}

// Hide clears _self but not _loadingGroup, so the test of _self is what keeps a late call away
// from a destroyed element.
void LoginView::SetLoading(bool on) {
  if (_self != nullptr) _loadingGroup->SetActive(on);
}

// Runs the steps inside Try, so a failure comes back as a value to inspect. Success returns
// without touching the screen, which leaves the overlay to the steps: a login hides the whole
// screen, and a password reset switches the overlay off itself.
Task<void> LoginView::EndFlow(Task<void> steps, std::string flow, std::span<const FailureRow> table,
                              FormCheck& form, std::string secret) {
  co_await ResumeOn(client_.MainThread(), alive_);
  Task<void> done = co_await Try(steps);
  if (!done.Failed()) co_return;
  SetLoading(false);
  form.ShowFlowMessage(ReportFailure(client_.Platform().Log(), flow, done.Error(), table, secret));
  // The login that follows a registration fails on the registration panel,
  // where its message would not be seen: the login panel comes up with it
  // (the account exists by then).
  if (&form == &loginForm_ && _currentState == LoginNavigationState::REGISTER) {
    ChangeNavigationState(LoginNavigationState::LOGIN);
  }
}

// Each flow applies its form's rules before anything else: a refusal marks
// every wrong field at once and shows no loading overlay.
void LoginView::OnLoginNextButtonClick() {
  if (_self == nullptr || !loginForm_.Passes(client_.Platform().Log(), "Login")) return;
  std::string email = _loginEmailField->text();
  std::string password = _loginPasswordField->text();
  // The returned task is not awaited here; EndFlow deals with a failure itself.
  EndFlow(LoginSteps(email, password), "Login", kLoginTable, loginForm_, password);
}

// A failed await ends the steps at that point and reaches EndFlow. StartGame therefore runs only
// after the sign-in, the profile pull and the share text have all succeeded, and a failed attempt
// leaves the stored credentials as they were.
Task<void> LoginView::LoginSteps(std::string email, std::string password) {
  co_await ResumeOn(client_.MainThread(), alive_);
  SetLoading(true);
  Task<void> signIn = _networkController->SignInUser(email, password);
  co_await signIn;
  // A sign-in the service called off ends without failure and changes
  // nothing: going on would enter as whoever was signed in before.
  const std::optional<backend_client::User> user = _profileManager->signedInUser();
  if (!user || !SameEmail(user->email, email)) {
    // Awaiting this task is what raises the failure, so nothing below runs. Its text matches none
    // of the named rows in kLoginTable.
    Task<void> notSignedIn =
        ScreenFailure("The sign-in did not complete: no account is signed in with this e-mail.");
    co_await notSignedIn;
  }
  Task<void> pull = _networkController->PullEntireUserProfile();
  co_await pull;
  Task<void> share = _networkController->GetShareRoomText();
  co_await share;
  StartGame(email, password);
}

void LoginView::StartGame(const std::string& email, const std::string& password) {
  engine::Platform& platform = client_.Platform();
  // The texts that signed in, even if the fields were edited meanwhile.
  platform.Credentials().Set(kStoredEmail, email);
  platform.Credentials().Set(kStoredPassword, password);

  engine::Preferences& preferences = platform.Preferences();
  // Starting from 0, the first login stores 1 and the second stores 2. The third gives 3, which is
  // above 2, so the flag is set and the count returns to 0; the fourth stores 1 again.
  const int opened = preferences.GetInt("GameOpened", 0) + 1;
  if (opened > 2) {
    preferences.SetInt("ShowReview", 1);
    preferences.SetInt("GameOpened", 0);
  } else {
    preferences.SetInt("GameOpened", opened);
  }

  // Hide comes last because it destroys this screen's elements and drops alive_.
  if (auto* rooms = _viewManager->GetView<RoomOptionsView>()) rooms->Show();
  Hide();
}

void LoginView::OnRegisterNextButtonClick() {
  if (_self == nullptr || !registerForm_.Passes(client_.Platform().Log(), "Registration")) return;
  std::string password = _registerPasswordField->text();
  EndFlow(RegistrationSteps(_registerEmailField->text(), password, _registerNicknameField->text()),
          "Registration", kRegisterTable, registerForm_, password);
}

// The account must exist before the profile is pushed, and the nickname must be in the profile
// before the push for it to be sent. If the push fails, the login below does not start.
Task<void> LoginView::RegistrationSteps(std::string email, std::string password,
                                        std::string nickname) {
  co_await ResumeOn(client_.MainThread(), alive_);
  SetLoading(true);
  Task<void> signUp = _networkController->SignUpUser(email, password);
  co_await signUp;
  _profileManager->MainProfile().Username = nickname;
  Task<void> push = _networkController->PushEntireUserProfile();
  co_await push;
  // The login that follows keeps the overlay and this panel; its failure
  // goes to the login panel's error line, and that panel is shown.
  _loginEmailField->SetText(email);
  // OnLoginNextButtonClick reads its texts from the login fields, so both are filled first. It
  // applies the same e-mail and password rules that the registration form has already passed, and
  // runs as a flow of its own with loginForm_.
  _loginPasswordField->SetText(password);
  OnLoginNextButtonClick();
}

void LoginView::OnForgotNextButtonClick() {
  if (_self == nullptr || !forgotForm_.Passes(client_.Platform().Log(), "Password reset")) return;
  EndFlow(ForgotPasswordSteps(_forgotEmailField->text()), "Password reset", kForgotTable,
          forgotForm_, {});
}

Task<void> LoginView::ForgotPasswordSteps(std::string email) {
  co_await ResumeOn(client_.MainThread(), alive_);
  SetLoading(true);
  Task<void> request = _networkController->ForgotPassword(email);
  co_await request;
  // This screen stays up after a success, so the overlay has to go before the message panel
  // appears; after a failure EndFlow removes it.
  SetLoading(false);
  ShowMessage("SUCCESS", "An email has been sent with instructions to recover your password.", true,
              LoginNavigationState::LOGIN);
}

}  // namespace vesk
