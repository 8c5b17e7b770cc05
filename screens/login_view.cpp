/*
 * Builds the login screen from its prefab, connects fields and buttons to their handlers, and
 * switches between the panels. Show fetches the managers, calls Build if no instance is live,
 * fills the login fields, and then either starts a login or opens onboarding. Panel changes go
 * through ChangeNavigationState to UpdateViewState, which passes the login and registration panels
 * on to ShowFormPanel. Each edit of a field updates its validity mark and informs the forms. _self
 * tells whether an instance is live: Build sets it only once the parts are accepted, and Hide
 * clears it together with alive_.
 */
#include "screens/login_view.h"

#include "app/controller_manager.h"
#include "app/element_lookup.h"
#include "app/profile_manager.h"
#include "app/project_client.h"
#include "app/view_manager.h"
#include "backend/network_controller.h"
#include "platform/engine/button.h"
#include "platform/engine/input_field.h"
#include "platform/engine/platform.h"
#include "platform/engine/text.h"
#include "platform/tween/tweener.h"
#include "screens/focus_screen_on_input_field_class.h"
#include "screens/input_rules.h"
#include "screens/loading_wheel.h"
#include "screens/validity_mark.h"

namespace vesk {

namespace {

using State = LoginView::LoginNavigationState;

// Where the band stands above the form panels.
constexpr float kFormBandY = 1403.292f;
// The first change away from onboarding: the band rises this far while the
// onboarding panel drops away and the form panel comes up from below.
constexpr float kBandRise = 880;
// Used twice: how far the onboarding panel falls, and how far below its resting place the form
// panel starts.
constexpr float kPanelDrop = 2000;
// Both the length of each move and the delay of the form panel, so the whole change takes 0.5 +
// 0.5 = 1 second.
constexpr float kMoveSeconds = 0.5f;

void SetLocalY(engine::Element& element, float y) {
  engine::Vec3 position = element.localPosition();
  position.y = y;
  element.SetLocalPosition(position);
}

}  // namespace

// Registering in the constructor puts it ahead of any template, since Build is reached only
// through Show.
LoginView::LoginView(ProjectClient& client) : client_(client) {
  RegisterFocusScreenOnInputFieldClass(client_.Platform().Components());
}

// The managers are fetched before Build because Build reads _viewManager and _networkController.
// If the screen is already up, Build is skipped and the live instance is filled again.
void LoginView::Show() {
  engine::Platform& platform = client_.Platform();
  _viewManager = &client_.GetManager<ViewManager>();
  _profileManager = &client_.GetManager<ProfileManager>();
  _networkController = client_.GetManager<ControllerManager>().GetController<NetworkController>();
  if (_self == nullptr && !Build()) return;
  platform.Log().Info("LoginView: shown");

  // A missing entry becomes an empty text, which rules out the automatic login below.
  _loginEmailField->SetText(platform.Credentials().Get(kStoredEmail).value_or(""));
  _loginPasswordField->SetText(platform.Credentials().Get(kStoredPassword).value_or(""));
  EmailValidation(*_loginEmailField);
  PasswordValidation(*_loginPasswordField);

  // After ForgetStoredPassword only the e-mail is left, so this test fails and onboarding opens.
  // The LOGIN panel is chosen before the click, so that a failure message appears on a visible
  // panel.
  if (!_loginEmailField->text().empty() && !_loginPasswordField->text().empty() &&
      !SkipAutomatedLogin) {
    ChangeNavigationState(State::LOGIN);
    OnLoginNextButtonClick();
    return;
  }
  SkipAutomatedLogin = false;
  ChangeNavigationState(State::ONBOARDING);
}

void LoginView::ForgetStoredPassword() {
  if (client_.Platform().Credentials().Delete(kStoredPassword)) return;
  client_.Platform().Log().Error(
      "LoginView: the stored password could not be erased; a later start may log in by itself.");
}

// Returns false with _self still null if the controller, the template or one of its parts is not
// accepted; Show then stops.
bool LoginView::Build() {
  engine::Platform& platform = client_.Platform();
  // The flows call _networkController without a null check and rely on this test.
  if (_networkController == nullptr) {
    platform.Log().Error("LoginView: there is no NetworkController to sign in with.");
    return false;
  }
  engine::Element* root = BuildScreen(platform, "Prefabs/LoginPage", _viewManager->MainCanvas);
  if (root == nullptr) return false;

  // The names are paths below the template's root, with a slash between parent and child.
  ElementLookup parts(*root);
  _onboardingGroup = parts.Element("OnBoardingStep");
  _loginGroup = parts.Element("LoginStep");
  _registerGroup = parts.Element("RegisterStep");
  _forgotPasswordGroup = parts.Element("ForgotPasswordStep");
  _loadingGroup = parts.Element("LoadingStep");
  _loadingWheel = parts.Element("LoadingStep/Wheel");
  _blueBG = parts.Element("TopBlueBG");

  _loginEmailField = parts.Field("LoginStep/EmailField");
  _loginPasswordField = parts.Field("LoginStep/PasswordField");
  _registerEmailField = parts.Field("RegisterStep/EmailField");
  _registerPasswordField = parts.Field("RegisterStep/PasswordField");
  _registerNicknameField = parts.Field("RegisterStep/NicknameField");
  _forgotEmailField = parts.Field("ForgotPasswordStep/EmailField");

  _loginErrorText = parts.Text("LoginStep/ErrorText");
  _registerErrorText = parts.Text("RegisterStep/ErrorText");
  _forgotErrorText = parts.Text("ForgotPasswordStep/ErrorText");

  _onboardingGoToLoginButton = parts.Button("OnBoardingStep/LoginButton");
  _onboardingGoToRegisterButton = parts.Button("OnBoardingStep/RegisterButton");
  _loginNextButton = parts.Button("LoginStep/LoginButton");
  _loginGoToRegisterButton = parts.Button("LoginStep/RegisterButton");
  _loginGoToForgotButton = parts.Button("LoginStep/ForgotPasswordButton");
  _registerNextButton = parts.Button("RegisterStep/RegisterButton");
  _registerGoToLoginButton = parts.Button("RegisterStep/LoginButton");
  _forgotNextButton = parts.Button("ForgotPasswordStep/ResetButton");
  _forgotGoToLoginButton = parts.Button("ForgotPasswordStep/LoginButton");
  _message.Find(parts);
  // No part is dereferenced above this line, and the code below uses the parts without null
  // checks, so this test has to stay ahead of their first use.
  if (!AcceptParts(platform, "LoginView", *root, parts)) return false;

  _self = root;
  // Each instance gets a new token, so a flow started under an earlier instance is not tied to
  // this one.
  alive_ = std::make_shared<int>(0);
  // Read before any animation has moved the panels; later these positions could be halfway through
  // a move.
  onboardingRest_ = _onboardingGroup->localPosition();
  loginRest_ = _loginGroup->localPosition();
  registerRest_ = _registerGroup->localPosition();
  _loadingGroup->SetActive(false);

  for (engine::InputField* field : {_loginEmailField, _registerEmailField, _forgotEmailField}) {
    // The field pointer is captured by value because the loop variable is gone when the listener
    // runs.
    field->onValueChanged.AddListener(
        [this, field](const std::string&) { EmailValidation(*field); });
  }
  for (engine::InputField* field : {_loginPasswordField, _registerPasswordField}) {
    field->onValueChanged.AddListener(
        [this, field](const std::string&) { PasswordValidation(*field); });
  }
  _registerNicknameField->onValueChanged.AddListener(
      [this](const std::string&) { UsernameValidation(*_registerNicknameField); });
  // Sets the first marks of the registration and reset fields. The login fields get theirs in
  // Show, after the stored texts are filled in.
  EmailValidation(*_registerEmailField);
  PasswordValidation(*_registerPasswordField);
  UsernameValidation(*_registerNicknameField);
  EmailValidation(*_forgotEmailField);
  BuildForms();
  WireButtons();
  return true;
}

// Build runs only when no instance is live, so each button gets its listener once.
void LoginView::WireButtons() {
  const auto wire = [this](engine::Button* button, void (LoginView::*handler)()) {
    button->onClick.AddListener([this, handler] { (this->*handler)(); });
  };
  wire(_onboardingGoToLoginButton, &LoginView::OnOnboardingLoginButtonClick);
  wire(_onboardingGoToRegisterButton, &LoginView::OnOnboardingRegisterButtonClick);
  wire(_loginNextButton, &LoginView::OnLoginNextButtonClick);
  wire(_loginGoToRegisterButton, &LoginView::OnLoginGoToRegisterButtonClick);
  wire(_loginGoToForgotButton, &LoginView::OnLoginGoToForgotButtonClick);
  wire(_registerNextButton, &LoginView::OnRegisterNextButtonClick);
  wire(_registerGoToLoginButton, &LoginView::OnRegisterGoToLoginButtonClick);
  wire(_forgotNextButton, &LoginView::OnForgotNextButtonClick);
  wire(_forgotGoToLoginButton, &LoginView::OnForgotGoToLoginButtonClick);
  wire(_message.ConfirmButton(), &LoginView::OnMessageConfirmButtonClick);
}

// A second call does nothing. The other element pointers keep their old values, so code that may
// run while the screen is hidden must test _self before using them.
void LoginView::Hide() {
  if (_self == nullptr) return;
  _self->Destroy();
  _self = nullptr;
  alive_.reset();
  client_.Platform().Log().Info("LoginView: hidden");
}

// At 45 degrees per second, a frame of 0.02 seconds turns the wheel by 0.9 degrees.
void LoginView::Update() {
  if (_self == nullptr) return;
  TurnLoadingWheel(*_loadingGroup, *_loadingWheel, client_.Platform().Time().deltaTime);
}

// The managers come from client_ because the member pointers are null until the first Show.
// SkipAutomatedLogin must be set before Show, which reads it, and the message must follow Show,
// which ends by opening onboarding.
void LoginView::SessionEnded(const std::string& reason) {
  client_.Platform().Log().Warning("LoginView: the server ended the session: " + reason);
  ViewManager& views = client_.GetManager<ViewManager>();
  views.HideAllViews();
  client_.GetManager<ControllerManager>().GetController<NetworkController>()->SignOutUser();
  SkipAutomatedLogin = true;
  Show();
  ShowMessage("SIGNED OUT", "The server has ended your session. Please log in again.", true,
              State::LOGIN);
}

// previousState is where the confirm button leads. The panel's content is set first because the
// state change applies it.
void LoginView::ShowMessage(std::string title, std::string description, bool needsButton,
                            LoginNavigationState previousState) {
  _message.Set(std::move(title), std::move(description), needsButton, previousState);
  ChangeNavigationState(LoginNavigationState::MESSAGE);
}

// The state is recorded even while the screen is hidden; only the update of the elements is
// skipped then.
void LoginView::ChangeNavigationState(LoginNavigationState state) {
  _currentState = state;
  UpdateViewState();
}

// The two form panels return early because ShowFormPanel does all the switching for them. The
// other states share the lines at the end, which leave at most one group active. MESSAGE and
// ONBOARDING leave the band where it stands.
void LoginView::UpdateViewState() {
  if (_self == nullptr) return;
  switch (_currentState) {
    case State::REGISTER:
      ShowFormPanel(*_registerGroup);
      return;
    case State::LOGIN:
      ShowFormPanel(*_loginGroup);
      return;
    case State::FORGOTPASSWORD:
      SetLocalY(*_blueBG, kFormBandY);
      break;
    case State::MESSAGE:
      break;
    case State::ONBOARDING:
      break;
  }
  _onboardingGroup->SetActive(_currentState == State::ONBOARDING);
  _loginGroup->SetActive(false);
  _registerGroup->SetActive(false);
  _forgotPasswordGroup->SetActive(_currentState == State::FORGOTPASSWORD);
  _message.Apply(_currentState == State::MESSAGE);
}

// The target must be the login or the registration group, as the other of the two is switched off.
// The onboarding panel stays active until its animation completes, so a tap during the move takes
// the animated path again.
void LoginView::ShowFormPanel(engine::Element& target) {
  _forgotPasswordGroup->SetActive(false);
  _message.Apply(false);
  engine::Element& other = &target == _loginGroup ? *_registerGroup : *_loginGroup;
  other.SetActive(false);
  if (_onboardingGroup->activeSelf()) {
    AnimateFromOnboarding(target);
    return;
  }
  SetLocalY(*_blueBG, kFormBandY);
  target.SetActive(true);
}

void LoginView::AnimateFromOnboarding(engine::Element& target) {
  auto& tweener = tween::Tweener::Of(client_.Platform());
  // A change made while an earlier one still runs starts over from where
  // things stand, but aims at the resting layout: from the current positions
  // alone a second tap would leave the form panel out of sight.
  for (engine::Element* moved : {_blueBG, _onboardingGroup, _loginGroup, _registerGroup}) {
    tweener.Cancel(*moved);
  }
  // A cancelled move can leave either form panel off its place, so both are put back before restY
  // is read from the target.
  _loginGroup->SetLocalPosition(loginRest_);
  _registerGroup->SetLocalPosition(registerRest_);

  tweener.MoveLocalY(*_blueBG, kFormBandY, kMoveSeconds).SetEase(tween::Ease::InOutQuad);
  // The goal comes from the stored rest, not the current position: with a rest at 100 it is -1900,
  // even if a second tap comes halfway down.
  tweener.MoveLocalY(*_onboardingGroup, onboardingRest_.y - kPanelDrop, kMoveSeconds)
      .SetEase(tween::Ease::InQuad);

  const float restY = target.localPosition().y;
  target.SetActive(true);
  // Moved down at once, since the panel is already active and would otherwise show at its resting
  // place during the delay.
  SetLocalY(target, restY - kPanelDrop);
  tweener.MoveLocalY(target, restY, kMoveSeconds)
      .SetEase(tween::Ease::OutQuad)
      .SetDelay(kMoveSeconds)
      .SetOnComplete([onboarding = _onboardingGroup->Ref(), rest = onboardingRest_] {
        // The screen may be hidden before the move ends, so the callback holds a reference it can
        // test and a copy of the position, and does not use the view. Switching the panel off
        // makes later form changes immediate, and it returns to its rest unseen.
        if (engine::Element* panel = onboarding.Get()) {
          panel->SetActive(false);
          panel->SetLocalPosition(rest);
        }
      });
}

void LoginView::OnOnboardingLoginButtonClick() {
  ChangeNavigationState(State::LOGIN);
}
void LoginView::OnOnboardingRegisterButtonClick() {
  ChangeNavigationState(State::REGISTER);
}
void LoginView::OnLoginGoToRegisterButtonClick() {
  ChangeNavigationState(State::REGISTER);
}
void LoginView::OnLoginGoToForgotButtonClick() {
  ChangeNavigationState(State::FORGOTPASSWORD);
}
void LoginView::OnRegisterGoToLoginButtonClick() {
  ChangeNavigationState(State::LOGIN);
}
void LoginView::OnForgotGoToLoginButtonClick() {
  ChangeNavigationState(State::LOGIN);
}
// Goes to the state given to ShowMessage, for example LOGIN after a reset e-mail.
void LoginView::OnMessageConfirmButtonClick() {
  ChangeNavigationState(_message.NextState());
}

// Serves all three e-mail fields with the rule BuildForms uses, so the mark and the form's check
// agree.
void LoginView::EmailValidation(engine::InputField& field) {
  ShowValidityMark(field, ValidateEmail(field.text()));
  FormFieldChanged(field);
}

// More than 6 units are needed: "abcdef" fails and "abcdefg" passes.
void LoginView::PasswordValidation(engine::InputField& field) {
  ShowValidityMark(field, PasswordRule(field.text()));
  FormFieldChanged(field);
}

// More than 2 units are needed: "ab" fails and "abc" passes. An emoji beyond the basic plane
// counts as two, so one emoji and a letter pass.
void LoginView::UsernameValidation(engine::InputField& field) {
  ShowValidityMark(field, NicknameRule(field.text()));
  FormFieldChanged(field);
}

// Each form is told of each change, so the callers need not know which form owns the field.
void LoginView::FormFieldChanged(const engine::InputField& field) {
  loginForm_.FieldChanged(field);
  registerForm_.FieldChanged(field);
  forgotForm_.FieldChanged(field);
}

}  // namespace vesk
