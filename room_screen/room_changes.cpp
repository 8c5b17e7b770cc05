// The room record's change notifications: players seen and gone, a new
// host, and the room's state switching the screen.
#include <algorithm>
#include <charconv>

#include "app/project_client.h"
#include "backend/room_from_snapshot.h"
#include "platform/backend/backend_client.h"
#include "platform/engine/platform.h"
#include "platform/engine/text.h"
#include "room_screen/game_room_view.h"

namespace vesk {

namespace {

// An "AgoraID" that reads as a uid; "none" and anything else do not.
std::optional<std::uint32_t> UidOf(const std::string& agoraId) {
  // The whole text must be digits that fit 32 bits: "12a" stops before the end, "4294967296" is
  // out of range, and both give no uid.
  std::uint32_t uid = 0;
  const char* end = agoraId.data() + agoraId.size();
  const auto [stop, error] = std::from_chars(agoraId.data(), end, uid);
  if (error != std::errc() || stop != end || agoraId.empty()) return std::nullopt;
  return uid;
}

}  // namespace

// Dropping the old subscription first keeps the view at one at most, so calling this again does
// not deliver each change twice.
void GameRoomView::SubscribeToRoom() {
  UnsubscribeFromRoom();
  subscribedRoom_ = client_.Backend().Root().Child("gameRooms").Child(RoomData.Get()->RoomName);
  roomSubscription_ = subscribedRoom_->Subscribe(
      [this](const backend_client::ChangeEvent& change) { OnRoomChanged(change); });
}

void GameRoomView::UnsubscribeFromRoom() {
  if (subscribedRoom_) subscribedRoom_->Unsubscribe(roomSubscription_);
  subscribedRoom_.reset();
  roomSubscription_ = {};
}

void GameRoomView::OnRoomChanged(const backend_client::ChangeEvent& change) {
  if (change.error) {
    Log().Warning("Room notification refused: " + *change.error);
    return;
  }
  // With the screen gone, the first notification to arrive ends the subscription itself.
  if (Self() == nullptr) {
    UnsubscribeFromRoom();
    return;
  }
  if (!change.snapshot) return;
  std::string error;
  std::optional<RoomModel> read = RoomModelFromSnapshot(*change.snapshot, Log(), error);
  if (!read) {
    Log().Warning("Room notification ignored: " + error);
    return;
  }
  // The old move count and owner must be taken before RoomData is replaced; the comparisons below
  // depend on them.
  const std::shared_ptr<RoomModel> previous = RoomData.Get();
  const std::size_t previousMoves = previous->GameMoves.size();
  const std::string previousOwner = previous->RoomOwner;
  auto room = std::make_shared<RoomModel>(std::move(*read));
  RoomData.Set(room);

  bool added = false;
  for (const auto& [accountId, player] : room->Players) {
    const std::optional<std::uint32_t> uid = UidOf(player.AgoraID);
    if (uid && std::find(listOfUsers.begin(), listOfUsers.end(), *uid) == listOfUsers.end()) {
      listOfUsers.push_back(*uid);
      added = true;
    }
    // Names are added and not removed here, so an owner who has left the record can still be named
    // in the popup. try_emplace keeps the first name seen for an account.
    playersWhomParticipated.try_emplace(accountId, player.Name);
  }
  // Runs from the back so that an erase shifts only entries already checked.
  for (std::size_t i = listOfUsers.size(); i-- > 0;) {
    const bool present = std::any_of(
        room->Players.begin(), room->Players.end(),
        [&](const auto& entry) { return UidOf(entry.second.AgoraID) == listOfUsers[i]; });
    if (!present) listOfUsers.erase(listOfUsers.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (added) AdaptVideoStreamingToViews();

  // A closed room leaves at once, before any host popup or state change.
  if (room->RoomState == "closed") {
    OnExitButtonClick();
    return;
  }
  // An empty previous owner means there was no host to replace, so no popup appears.
  if (!previousOwner.empty() && previousOwner != room->RoomOwner) {
    const auto newOwner = playersWhomParticipated.find(room->RoomOwner);
    const auto oldOwner = playersWhomParticipated.find(previousOwner);
    if (newOwner == playersWhomParticipated.end()) {
      _hostChangeDescriptionText->text = "There's a new host.";
    } else if (oldOwner == playersWhomParticipated.end()) {
      _hostChangeDescriptionText->text = newOwner->second + "\nis the new host.";
    } else {
      _hostChangeDescriptionText->text =
          oldOwner->second + "\nhas left the game.\n\n" + newOwner->second + "\nis the new host.";
    }
    _hostChangePopup->SetActive(true);
  }

  if (room->RoomState == "waiting") {
    // An endingState still set means a game has just been shown ending, so its leaderboard comes
    // up on the return to waiting.
    if (!endingState.empty()) ShowLeaderboardPopup();
    if (_currentState != State::WAITING) ChangeNavigationState(State::WAITING);
    UpdateWaitingStateGame();
    return;
  }
  if (room->RoomState == "playing") {
    // The ending is left to run its course: a playing record neither switches the screen nor
    // queues moves meanwhile.
    if (_currentState == State::ENDING) return;
    endingState.clear();
    if (_currentState != State::PLAYING) ChangeNavigationState(State::PLAYING);
    // The record carries the full move list, so only the tail is new: with 5 moves before and 7
    // now, indexes 5 and 6 are queued. An unchanged or shorter list queues nothing.
    for (std::size_t i = previousMoves; i < room->GameMoves.size(); ++i) {
      gameQueue.push_back(room->GameMoves[i]);
      Log().Info("ACTION ADDED " + room->GameMoves[i].Action);
    }
  }
}

}  // namespace vesk
