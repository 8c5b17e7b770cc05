// The waiting room: who may start, the one-time host question and sharing the
// room code.
#include "app/view_manager.h"
#include "backend/network_controller.h"
#include "game/start_game.h"
#include "platform/engine/text.h"
#include "room/player_names.h"
#include "platform/engine/button.h"
#include "platform/engine/platform.h"
#include "room_screen/game_room_view.h"
#include "screens/start_game_question_view.h"

namespace vesk {

namespace {

constexpr const char* kShowedHostWarning = "ShowedHostWarning";
constexpr std::string_view kCodePlaceholder = "{code}";
// A game needs two participants.
constexpr std::size_t kPlayersToStart = 2;

std::string ReplaceAll(std::string text, std::string_view from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// "3/5 players" over the names of the room's players, in the order they came.
std::string NameList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) {
    if (!list.empty()) list += ", ";
    list += ShownName(name);
  }
  return list;
}

// "3/5 players" over the names of the room's players, in the order they
// came; while the last game's leaderboard holds the next one back, who it
// waits for.
std::string PlayersText(const RoomModel& room, const std::vector<std::string>& waitingFor) {
  std::vector<std::string> names;
  for (const auto& [id, player] : room.Players) names.push_back(player.Name);
  std::string text =
      std::to_string(room.Players.size()) + "/" + std::to_string(kMaxSeats) + " players";
  if (!names.empty()) text += "\n" + NameList(names);
  if (!waitingFor.empty()) text += "\nWaiting for " + NameList(waitingFor) + " to continue";
  return text;
}

}  // namespace

void GameRoomView::UpdateWaitingStateGame() {
  session_.endingState.clear();
  if (Self() == nullptr) return;
  const bool owner = session_.IsOwner();
  const bool enough = session_.listOfUsers.size() >= kPlayersToStart;
  const std::vector<std::string> waitingFor = session_.PaceWaitsFor();
  _centralWaitingAwaitingPlayers->SetActive(owner && !enough);
  _centralWaitingStartGameButton->element().SetActive(owner && enough && waitingFor.empty());
  _centralWaitingRoomOwner->SetActive(!owner);
  _centralWaitingPlayers->text = PlayersText(*RoomData.Get(), waitingFor);
}

void GameRoomView::OnLeaderboardContinueButtonClick() {
  _leaderboardPopup->SetActive(false);
  session_.PressedContinue();
}

void GameRoomView::OnStartGameButtonClick() {
  engine::Preferences& preferences = Platform().Preferences();
  if (showedStartGameWarningPopup || preferences.GetInt(kShowedHostWarning, 0) != 0) {
    showedStartGameWarningPopup = true;
    OnWaitingStartGameClick();
    return;
  }
  // The host is asked once per device, on the first start.
  preferences.SetInt(kShowedHostWarning, 1);
  showedStartGameWarningPopup = true;
  if (auto* question = _viewManager->GetView<StartGameQuestionView>()) {
    question->Show([this] { OnWaitingStartGameClick(); });
  }
}

void GameRoomView::OnShareButtonClick() {
  const std::string text =
      ReplaceAll(_networkController->ShareText, kCodePlaceholder, RoomData.Get()->RoomName);
  Platform().Share().Share("", text);
}

}  // namespace vesk
