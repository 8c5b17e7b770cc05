#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "app/interfaces.h"
#include "app/message_panel.h"
#include "async/task.h"
#include "platform/engine/math.h"
#include "screens/failure_messages.h"
#include "screens/form_check.h"

namespace vesk {

namespace engine {
class Button;
class Element;
class InputField;
class Text;
}  // namespace engine
class NetworkController;
class ProfileManager;
class ProjectClient;
class ViewManager;

// The first screen: onboarding, login, registration and password reset. It
// signs the user in, keeps the e-mail and password in the device's credential
// store for the automatic login of later starts (until a logout erases the
// password), arms the rating prompt on every third successful login and hands
// over to the room selection screen.
class LoginView final : public IView {
 public:
  enum class LoginNavigationState : std::int32_t {
    REGISTER = 0,
    LOGIN = 1,
    FORGOTPASSWORD = 2,
    MESSAGE = 3,
    ONBOARDING = 4,
  };

  explicit LoginView(ProjectClient& client);

  // Builds the screen when hidden, fills the login fields from the credential
  // store, then logs in automatically or shows the onboarding panel.
  void Show() override;
  void Hide() override;
  // Turns the loading wheel.
  void Update() override;

  // Erases the stored password, so that no later start logs in by itself; the
  // e-mail stays, to be offered in the login field.
  void ForgetStoredPassword();

  void ShowMessage(std::string title, std::string description, bool needsButton,
                   LoginNavigationState previousState);
  // The backend ended the session by itself (a server that could not resume
  // it): whatever screen was up goes, and this one says so, without logging
  // in by itself.
  void SessionEnded(const std::string& reason);
  void ChangeNavigationState(LoginNavigationState state);

  LoginNavigationState CurrentState() const { return _currentState; }
  // The live template instance; null while hidden.
  engine::Element* Self() const { return _self; }
  bool IsShown() const { return _self != nullptr; }

  // When true, the next Show does not log in automatically; that Show sets it
  // back to false.
  bool SkipAutomatedLogin = false;

 private:
  // The credential store's entries for the automatic login.
  static constexpr const char* kStoredEmail = "Email";
  static constexpr const char* kStoredPassword = "Password";

  bool Build();
  void WireButtons();
  void UpdateViewState();
  void AnimateFromOnboarding(engine::Element& target);
  void ShowFormPanel(engine::Element& target);

  void OnOnboardingLoginButtonClick();
  void OnOnboardingRegisterButtonClick();
  void OnLoginNextButtonClick();
  void OnLoginGoToRegisterButtonClick();
  void OnLoginGoToForgotButtonClick();
  void OnRegisterNextButtonClick();
  void OnRegisterGoToLoginButtonClick();
  void OnForgotNextButtonClick();
  void OnForgotGoToLoginButtonClick();
  void OnMessageConfirmButtonClick();

  void EmailValidation(engine::InputField& field);
  void PasswordValidation(engine::InputField& field);
  void UsernameValidation(engine::InputField& field);
  // A field's text changed: the form it belongs to may drop its message.
  void FormFieldChanged(const engine::InputField& field);

  // The three forms' rules and error lines (login_flows.cpp).
  void BuildForms();

  // The flows; each ends with its failure handling (login_flows.cpp).
  Task<void> LoginSteps(std::string email, std::string password);
  Task<void> RegistrationSteps(std::string email, std::string password, std::string nickname);
  Task<void> ForgotPasswordSteps(std::string email);
  // Waits for a flow's steps; a failure hides the loading overlay and puts its
  // message into the form's error line.
  Task<void> EndFlow(Task<void> steps, std::string flow, std::span<const FailureRow> table,
                     FormCheck& form, std::string secret);
  void StartGame(const std::string& email, const std::string& password);
  void SetLoading(bool on);

  ProjectClient& client_;
  // Expires with the template instance, so a flow whose screen was hidden
  // while it waited never resumes into it.
  std::shared_ptr<int> alive_;

  engine::Element* _self = nullptr;
  ViewManager* _viewManager = nullptr;
  ProfileManager* _profileManager = nullptr;
  NetworkController* _networkController = nullptr;

  engine::Element* _onboardingGroup = nullptr;
  engine::Element* _loginGroup = nullptr;
  engine::Element* _registerGroup = nullptr;
  engine::Element* _forgotPasswordGroup = nullptr;
  engine::Element* _loadingGroup = nullptr;
  engine::Element* _loadingWheel = nullptr;
  engine::Element* _blueBG = nullptr;

  engine::InputField* _loginEmailField = nullptr;
  engine::InputField* _loginPasswordField = nullptr;
  engine::InputField* _registerEmailField = nullptr;
  engine::InputField* _registerPasswordField = nullptr;
  engine::InputField* _registerNicknameField = nullptr;
  engine::InputField* _forgotEmailField = nullptr;

  engine::Text* _loginErrorText = nullptr;
  engine::Text* _registerErrorText = nullptr;
  engine::Text* _forgotErrorText = nullptr;
  FormCheck loginForm_;
  FormCheck registerForm_;
  FormCheck forgotForm_;

  engine::Button* _onboardingGoToLoginButton = nullptr;
  engine::Button* _onboardingGoToRegisterButton = nullptr;
  engine::Button* _loginNextButton = nullptr;
  engine::Button* _loginGoToRegisterButton = nullptr;
  engine::Button* _loginGoToForgotButton = nullptr;
  engine::Button* _registerNextButton = nullptr;
  engine::Button* _registerGoToLoginButton = nullptr;
  engine::Button* _forgotNextButton = nullptr;
  engine::Button* _forgotGoToLoginButton = nullptr;

  // Where the panels rest, read when the template is built; the animated
  // change from onboarding always aims at these.
  engine::Vec3 onboardingRest_;
  engine::Vec3 loginRest_;
  engine::Vec3 registerRest_;

  MessagePanel<LoginNavigationState> _message;
  LoginNavigationState _currentState = LoginNavigationState::ONBOARDING;
};

}  // namespace vesk
