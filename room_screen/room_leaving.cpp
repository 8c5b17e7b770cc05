// Every way of leaving the room: exit, end, restart, a lost connection and a
// join that could not be completed.
#include "app/view_manager.h"
#include "backend/network_controller.h"
#include "platform/engine/log.h"
#include "platform/engine/text.h"
#include "room_screen/game_room_view.h"
#include "screens/room_options_view.h"

namespace vesk {

namespace {

constexpr const char* kConnectionLost = "An error occured. Please check your internet connection.";
constexpr const char* kJoinFailed =
    "An error occured. It was impossible to join the room at this time.";

}  // namespace

void GameRoomView::ShowRoomSelection(const std::string& error) {
  auto* selection = _viewManager != nullptr ? _viewManager->GetView<RoomOptionsView>() : nullptr;
  if (selection == nullptr) return;
  if (error.empty()) {
    selection->Show();
  } else {
    selection->Show(error);
  }
}

void GameRoomView::OnExitButtonClick() {
  ShowRoomSelection("");
  Leave(false);
  Hide();
}

void GameRoomView::OnQuitButtonClick() {
  if (_currentState != State::PLAYING) {
    OnExitButtonClick();
    return;
  }
  _optionsGroup->SetActive(false);
  _leaveQuestionPopup->SetActive(true);
}

void GameRoomView::OnLeaveQuestionAnswered(bool leave) {
  _leaveQuestionPopup->SetActive(false);
  if (leave) OnExitButtonClick();
}

void GameRoomView::OnEndButtonClick() {
  const std::string code = RoomData.Get()->RoomName;
  _networkController->CloseGameRoom(code, nullptr);
  Leave(true);
  // The room is gone for everybody, the owner included: the owner's own
  // subscription ended with Leave, so no "closed" would take it out.
  ShowRoomSelection("");
  Hide();
}

void GameRoomView::OnRestartButtonClick() {
  ActivateEndingGameWithReason("Owner has closed the game!");
}

void GameRoomView::OnConnectionLost() {
  ShowRoomSelection(kConnectionLost);
  Leave(true);
  Hide();
}

void GameRoomView::LeaveAfterFailedJoin(const std::string& why) {
  Log().Error("GameRoomView: " + why);
  ShowRoomSelection(kJoinFailed);
  Leave(false);
  Hide();
}

}  // namespace vesk
