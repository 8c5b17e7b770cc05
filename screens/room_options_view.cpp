/*
 * Puts up the page where a user opens a room or joins one by code, together with its profile page.
 * Show builds the template when no instance is up; Build looks up the parts, records where the
 * areas rest and wires the buttons; Hide destroys the instance. The part pointers belong to that
 * one instance, so Hide, Update and UpdateViewState do nothing while _self is null. The create and
 * join areas slide by offsets from the recorded resting places, while the navigation state decides
 * between the main page and the message panel.
 */
#include "screens/room_options_view.h"

#include "app/controller_manager.h"
#include "app/element_lookup.h"
#include "app/main_app.h"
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
#include "screens/login_view.h"
#include "screens/validity_mark.h"

namespace vesk {

namespace {

using State = RoomOptionsView::RoomOptionsNavigationState;

constexpr float kMoveSeconds = 0.5f;
// How far the join area slides away below while the create area is open.
constexpr float kJoinAwayDrop = 2000;
// How far below its place the code entry waits while the join area is closed.
constexpr float kCodeEntryDrop = 1500;
// The open join area stands this far below where the create area rests.
constexpr float kJoinOpenBelowCreate = 300;

}  // namespace

RoomOptionsView::RoomOptionsView(ProjectClient& client) : client_(client) {
  // Done in the constructor, so the class is registered before the first Build instantiates the
  // template.
  RegisterFocusScreenOnInputFieldClass(client_.Platform().Components());
}

void RoomOptionsView::Show() {
  // Fetched ahead of Build, which needs all three: the canvas as parent, the profile for its texts
  // and the controller as a precondition.
  _viewManager = &client_.GetManager<ViewManager>();
  _profileManager = &client_.GetManager<ProfileManager>();
  _networkController = client_.GetManager<ControllerManager>().GetController<NetworkController>();
  if (_self == nullptr && !Build()) return;
  engine::Platform& platform = client_.Platform();
  platform.Log().Info("RoomOptionsView: shown");
  ChangeNavigationState(State::MAIN);
  // The flag is cleared before the prompt is requested, so one arming leads to one request.
  if (platform.Preferences().GetInt("ShowReview", 0) == 1) {
    platform.Preferences().SetInt("ShowReview", 0);
    platform.Review().RequestReview();
  }
}

void RoomOptionsView::Show(const std::string& error) {
  Show();
  // Build may have failed, and then there is no error line to write to and no area to open.
  if (_self == nullptr) return;
  // An empty optional compares unequal to "join", so without an earlier choice the create area
  // opens.
  if (lastOptionPressed == "join") {
    joinForm_.ShowFlowMessage(error);
    OnJoinGroupActivation();
  } else {
    _createErrorText->text = error;
    OnCreateGroupActivation();
  }
}

bool RoomOptionsView::Build() {
  engine::Platform& platform = client_.Platform();
  if (_networkController == nullptr) {
    platform.Log().Error("RoomOptionsView: there is no NetworkController for the room operations.");
    return false;
  }
  engine::Element* root =
      BuildScreen(platform, "Prefabs/RoomSelectionPage", _viewManager->MainCanvas);
  if (root == nullptr) return false;

  ElementLookup parts(*root);
  _mainGroup = parts.Element("MainPage");
  _loadingGroup = parts.Element("LoadingStep");
  _loadingWheel = parts.Element("LoadingStep/Wheel");
  _profileGroup = parts.Element("ProfilePage");

  _mainProfileButton = parts.Button("MainPage/ProfileButton");
  _profileBackButton = parts.Button("ProfilePage/BackButton");
  _profileGiveFeedbackButton = parts.Button("ProfilePage/FeedbackButton");
  _profileLogoutButton = parts.Button("ProfilePage/LogoutButton");
  _profileUsernameText = parts.Text("ProfilePage/UsernameText");
  _profileEmailText = parts.Text("ProfilePage/EmailText");
  _profileVersionText = parts.Text("ProfilePage/VersionText");

  _createGroup = parts.Button("MainPage/CreateGame");
  _createVeskButton = parts.Button("MainPage/CreateGame/VeskGameButton");
  _createBackButton = parts.Button("MainPage/CreateGame/BackButton");
  _createErrorText = parts.Text("MainPage/CreateGame/ErrorText");
  _joinGroup = parts.Button("MainPage/JoinGame");
  _joinButtonsGroup = parts.Element("MainPage/JoinGame/JoinButtons");
  _joinBackButton = parts.Button("MainPage/JoinGame/BackButton");
  _joinCodeInputField = parts.Field("MainPage/JoinGame/JoinButtons/CodeField");
  _joinJoinButton = parts.Button("MainPage/JoinGame/JoinButtons/JoinButton");
  _joinErrorText = parts.Text("MainPage/JoinGame/JoinButtons/ErrorText");

  _message.Find(parts);
  // Must come before the first use of a part, as a missing one is a null pointer. On refusal the
  // root is already destroyed and _self stays null, so the next Show builds afresh.
  if (!AcceptParts(platform, "RoomOptionsView", *root, parts)) return false;
  _self = root;

  _loadingGroup->SetActive(false);
  _profileGroup->SetActive(false);

  _profileUsernameText->text = _profileManager->MainProfile().Username;
  const std::optional<backend_client::User> user = _profileManager->signedInUser();
  _profileEmailText->text = user ? user->email : "";
  _profileVersionText->text = MainApp::GameVersion;

  // Taken before anything moves. Every slide aims at a place derived from these, so opening and
  // closing repeatedly, or halfway through a slide, adds up no drift.
  _createGroupPosition = _createGroup->element().localPosition();
  _joinGroupPosition = _joinGroup->element().localPosition();
  _joinButtonsGroupPosition = _joinButtonsGroup->localPosition();
  _joinButtonsGroup->SetActive(false);
  _joinBackButton->element().SetActive(false);
  _createBackButton->element().SetActive(false);

  _joinCodeInputField->onValueChanged.AddListener(
      [this](const std::string&) { RoomCodeValidation(); });
  // The form comes first because RoomCodeValidation reports to joinForm_. Calling that once here
  // gives the mark its state before the user has typed anything.
  BuildJoinForm();
  RoomCodeValidation();
  WireButtons();
  return true;
}

void RoomOptionsView::WireButtons() {
  // Binds a button to a member function of this view. It runs once for each built instance, so a
  // click calls its handler once; the view must outlive the buttons, which hold a bare this.
  const auto wire = [this](engine::Button* button, void (RoomOptionsView::*handler)()) {
    button->onClick.AddListener([this, handler] { (this->*handler)(); });
  };
  wire(_mainProfileButton, &RoomOptionsView::OnProfileButtonClick);
  wire(_profileBackButton, &RoomOptionsView::OnProfileBackButtonClick);
  wire(_profileGiveFeedbackButton, &RoomOptionsView::OnProfileFeedbackButtonClick);
  wire(_profileLogoutButton, &RoomOptionsView::OnProfileLogoutButtonClick);
  wire(_createGroup, &RoomOptionsView::OnCreateGroupActivation);
  wire(_createVeskButton, &RoomOptionsView::OnCreateButtonClick);
  wire(_createBackButton, &RoomOptionsView::OnCreateBackButtonClick);
  wire(_joinGroup, &RoomOptionsView::OnJoinGroupActivation);
  wire(_joinJoinButton, &RoomOptionsView::OnJoinButtonClick);
  wire(_joinBackButton, &RoomOptionsView::OnJoinBackButtonClick);
  wire(_message.ConfirmButton(), &RoomOptionsView::OnMessageConfirmButtonClick);
}

void RoomOptionsView::Hide() {
  if (_self == nullptr) return;
  _self->Destroy();
  _self = nullptr;
  client_.Platform().Log().Info("RoomOptionsView: hidden");
}

void RoomOptionsView::Update() {
  if (_self == nullptr) return;
  TurnLoadingWheel(*_loadingGroup, *_loadingWheel, client_.Platform().Time().deltaTime);
}

void RoomOptionsView::ShowMessage(std::string title, std::string description, bool needsButton,
                                  RoomOptionsNavigationState previousState) {
  _message.Set(std::move(title), std::move(description), needsButton, previousState);
  ChangeNavigationState(State::MESSAGE);
}

void RoomOptionsView::ChangeNavigationState(RoomOptionsNavigationState state) {
  // The state is kept even with no screen up, but Show sets MAIN again after building.
  _currentState = state;
  UpdateViewState();
}

void RoomOptionsView::UpdateViewState() {
  if (_self == nullptr) return;
  const bool message = _currentState == State::MESSAGE;
  _mainGroup->SetActive(!message);
  _message.Apply(message);
}

tween::TweenHandle RoomOptionsView::MoveLocalY(engine::Element& element, float y, bool easeIn) {
  auto& tweener = tween::Tweener::Of(client_.Platform());
  // Without this, an older slide could still pull the element towards its former target while the
  // new one runs.
  tweener.Cancel(element);
  // InQuad starts slowly and speeds up, which suits an area leaving; OutQuad starts fast and
  // settles into place. The handle goes back to the caller so that it can add a completion.
  return tweener.MoveLocalY(element, y, kMoveSeconds)
      .SetEase(easeIn ? tween::Ease::InQuad : tween::Ease::OutQuad);
}

void RoomOptionsView::OnCreateGroupActivation() {
  // The whole area is itself a button, so it is switched off while open; otherwise a click on it
  // would start the opening again. The back button's handler turns it on again.
  _createGroup->interactable = false;
  _createVeskButton->interactable = true;
  _createBackButton->interactable = true;
  // With the join area resting at y = -100, it slides down to -2100.
  MoveLocalY(_joinGroup->element(), _joinGroupPosition.y - kJoinAwayDrop, true);
  _createBackButton->element().SetActive(true);
}

void RoomOptionsView::OnCreateBackButtonClick() {
  _createGroup->interactable = true;
  _createVeskButton->interactable = false;
  _createBackButton->interactable = false;
  MoveLocalY(_joinGroup->element(), _joinGroupPosition.y, false);
  _createBackButton->element().SetActive(false);
}

void RoomOptionsView::OnJoinGroupActivation() {
  _joinGroup->interactable = false;
  _joinBackButton->interactable = true;
  _joinJoinButton->interactable = true;
  _joinButtonsGroup->SetActive(true);
  // The code entry is put below its place first so that it rises into view: with a resting y of 50
  // it starts at -1450 and moves up to 50.
  _joinButtonsGroup->SetLocalPosition(_joinButtonsGroupPosition -
                                      engine::Vec3{0, kCodeEntryDrop, 0});
  MoveLocalY(*_joinButtonsGroup, _joinButtonsGroupPosition.y, false);
  // Measured from the create area and not from the join area's own place: if the former rests at y
  // = 200, the join area stops at -100.
  MoveLocalY(_joinGroup->element(), _createGroupPosition.y - kJoinOpenBelowCreate, false);
  _joinBackButton->element().SetActive(true);
}

void RoomOptionsView::OnJoinBackButtonClick() {
  _joinGroup->interactable = true;
  _joinBackButton->interactable = false;
  _joinJoinButton->interactable = false;
  // The entry is deactivated only when the slide has ended, so that it stays visible on its way
  // down. If the user opens the area again within that half second, MoveLocalY cancels this slide
  // and with it the completion, which would otherwise hide the reopened entry.
  MoveLocalY(*_joinButtonsGroup, _joinButtonsGroupPosition.y - kCodeEntryDrop, false)
      .SetOnComplete([entry = _joinButtonsGroup->Ref()] {
        if (engine::Element* codeEntry = entry.Get()) codeEntry->SetActive(false);
      });
  MoveLocalY(_joinGroup->element(), _joinGroupPosition.y, false);
  _joinBackButton->element().SetActive(false);
}

void RoomOptionsView::OnProfileButtonClick() {
  _profileGroup->SetActive(true);
}
void RoomOptionsView::OnProfileBackButtonClick() {
  _profileGroup->SetActive(false);
}
void RoomOptionsView::OnProfileFeedbackButtonClick() {}
void RoomOptionsView::OnMessageConfirmButtonClick() {
  // When the next state is MAIN, UpdateViewState turns the main page on again and the message
  // panel off.
  ChangeNavigationState(_message.NextState());
}

void RoomOptionsView::OnProfileLogoutButtonClick() {
  // On a shared computer a logout must leave nobody signed in, now or at the
  // next start: the sign-in ends and the stored password goes.
  _networkController->SignOutUser();
  Hide();
  // Both steps precede Show, so the login screen opens with the password gone and the automated
  // login already ruled out.
  if (auto* login = _viewManager->GetView<LoginView>()) {
    login->ForgetStoredPassword();
    login->SkipAutomatedLogin = true;
    login->Show();
  }
}

void RoomOptionsView::RoomCodeValidation() {
  // The mark and the form are both refreshed on each change of the text, and once from Build.
  ShowValidityMark(*_joinCodeInputField, RoomCodeRule(_joinCodeInputField->text()));
  joinForm_.FieldChanged(*_joinCodeInputField);
}

}  // namespace vesk
