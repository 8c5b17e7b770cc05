#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/interfaces.h"
#include "app/message_panel.h"
#include "async/task.h"
#include "platform/engine/math.h"
#include "records/current_room.h"
#include "screens/form_check.h"

namespace vesk {

namespace engine {
class Button;
class Element;
class InputField;
class Text;
}  // namespace engine
namespace tween {
class TweenHandle;
}
class NetworkController;
class ProfileManager;
class ProjectClient;
class ViewManager;
struct RoomModel;

// The screen between login and play: create a room or join one by its code,
// and the profile page with logout. A created or joined room goes to the game
// room screen, which comes back here when the user leaves.
class RoomOptionsView final : public IView {
 public:
  enum class RoomOptionsNavigationState : std::int32_t { MAIN = 0, MESSAGE = 1 };

  explicit RoomOptionsView(ProjectClient& client);

  // Builds the screen when hidden, enters MAIN, and asks for the rating
  // prompt once when the login screen armed it.
  void Show() override;
  // Show(), then reopens the area of the last successful choice (create when
  // there was none) with error in its error line.
  void Show(const std::string& error);
  void Hide() override;
  // Turns the loading wheel.
  void Update() override;

  void ShowMessage(std::string title, std::string description, bool needsButton,
                   RoomOptionsNavigationState previousState);
  void ChangeNavigationState(RoomOptionsNavigationState state);

  RoomOptionsNavigationState CurrentState() const { return _currentState; }
  engine::Element* Self() const { return _self; }
  bool IsShown() const { return _self != nullptr; }

  // "create" or "join" after the last successful choice; none before either.
  // It outlives the screen's instance.
  std::optional<std::string> lastOptionPressed;

 private:
  bool Build();
  void WireButtons();
  void UpdateViewState();
  // Moves an element's local y, ending any move still running on it (its
  // completion does not run).
  tween::TweenHandle MoveLocalY(engine::Element& element, float y, bool easeIn);

  void OnProfileButtonClick();
  void OnProfileBackButtonClick();
  void OnProfileFeedbackButtonClick();
  void OnProfileLogoutButtonClick();
  void OnCreateGroupActivation();
  void OnCreateButtonClick();
  void OnCreateBackButtonClick();
  void OnJoinGroupActivation();
  void OnJoinButtonClick();
  void OnJoinBackButtonClick();
  void OnMessageConfirmButtonClick();
  void RoomCodeValidation();

  // The flows (room_options_flows.cpp).
  void BuildJoinForm();
  Task<void> CreateFlow();
  Task<void> CreateSteps();
  Task<void> JoinFlow(std::string code);
  Task<void> JoinSteps(std::string code);
  void OnRoomCreatedSuccess(bool success, RoomSnapshot room);
  void OnRoomJoinedSuccess(bool success, RoomSnapshot room);
  // Both results: on success the main thread makes room the current room,
  // hides this screen and shows the game room screen.
  void HandOverToGameRoom(bool success, RoomSnapshot room);
  void SetLoading(bool on);

  ProjectClient& client_;

  engine::Element* _self = nullptr;
  ViewManager* _viewManager = nullptr;
  ProfileManager* _profileManager = nullptr;
  NetworkController* _networkController = nullptr;

  engine::Element* _mainGroup = nullptr;
  engine::Element* _loadingGroup = nullptr;
  engine::Element* _profileGroup = nullptr;
  engine::Element* _loadingWheel = nullptr;

  engine::Button* _createGroup = nullptr;
  engine::Button* _joinGroup = nullptr;
  engine::Button* _createVeskButton = nullptr;
  engine::Button* _createBackButton = nullptr;
  engine::Text* _createErrorText = nullptr;
  engine::Element* _joinButtonsGroup = nullptr;
  engine::InputField* _joinCodeInputField = nullptr;
  engine::Button* _joinJoinButton = nullptr;
  engine::Text* _joinErrorText = nullptr;
  engine::Button* _joinBackButton = nullptr;
  // The code field's rule and the join error line.
  FormCheck joinForm_;

  engine::Vec3 _createGroupPosition;
  engine::Vec3 _joinGroupPosition;
  engine::Vec3 _joinButtonsGroupPosition;

  engine::Button* _mainProfileButton = nullptr;
  engine::Button* _profileBackButton = nullptr;
  engine::Button* _profileGiveFeedbackButton = nullptr;
  engine::Button* _profileLogoutButton = nullptr;
  engine::Text* _profileUsernameText = nullptr;
  engine::Text* _profileEmailText = nullptr;
  engine::Text* _profileVersionText = nullptr;

  MessagePanel<RoomOptionsNavigationState> _message;
  RoomOptionsNavigationState _currentState = RoomOptionsNavigationState::MAIN;
};

}  // namespace vesk
