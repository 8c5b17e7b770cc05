/*
 * Forwards the card game's requests to the room screen and to the app's managers. Game state comes
 * back as references to the view's own fields, so what the card game writes is at once what the
 * screen sees. Services are looked up through the client on each call, and nothing is cached here.
 */
#include "room_screen/card_game_seams.h"

#include "app/controller_manager.h"
#include "app/profile_manager.h"
#include "app/project_client.h"
#include "backend/network_controller.h"
#include "room_screen/game_room_view.h"

namespace vesk {

engine::Platform& RoomScreenSeams::Platform() {
  return client_.Platform();
}

engine::MainThreadQueue& RoomScreenSeams::MainThread() {
  return client_.MainThread();
}

// The controller is dereferenced unchecked, so it must be registered before the card game first
// uses the network.
NetworkController& RoomScreenSeams::Network() {
  return *client_.GetManager<ControllerManager>().GetController<NetworkController>();
}

ProfileManager& RoomScreenSeams::Profiles() {
  return client_.GetManager<ProfileManager>();
}

engine::Element* RoomScreenSeams::Self() const {
  return view_.Self();
}

CurrentRoom& RoomScreenSeams::Room() {
  return view_.RoomData;
}

// The view's own table, not a copy; the queue and the ending fields below are shared in the same
// way.
GameTable& RoomScreenSeams::Table() {
  return view_.table;
}

std::deque<GameAction>& RoomScreenSeams::GameQueue() {
  return view_.gameQueue;
}

std::string& RoomScreenSeams::EndingState() {
  return view_.endingState;
}

bool& RoomScreenSeams::SkipEndingSoundAndConfetti() {
  return view_.skipEndingSoundAndConfetti;
}

std::uint32_t RoomScreenSeams::UserUid() const {
  return view_.userUid;
}

std::vector<std::uint32_t>& RoomScreenSeams::ListOfUsers() {
  return view_.listOfUsers;
}

// False while nobody is signed in, and the room record is then not touched. With a user signed in,
// RoomData must hold a record.
bool RoomScreenSeams::IsOwner() const {
  const auto user = client_.GetManager<ProfileManager>().signedInUser();
  return user && view_.RoomData.Get()->RoomOwner == user->uid;
}

// VideoTiles is a bundle of references into the view. It follows later changes to those lists and
// must not outlive the view.
VideoTiles RoomScreenSeams::Tiles() const {
  return VideoTiles{view_._chatViews, view_._chatViewsGameData, view_._chatAnimations,
                    view_.cardsUIInitialPosition};
}

void RoomScreenSeams::PopulateChatsVariables(int numberOfPlayers) {
  view_.PopulateChatsVariables(numberOfPlayers);
}

void RoomScreenSeams::AdaptVideoStreamingToViews() {
  view_.AdaptVideoStreamingToViews();
}

engine::Vec3 RoomScreenSeams::PlayerCardsInitialPosition() const {
  return view_._playerCardsInitialPosition;
}

void RoomScreenSeams::PlaySound(int soundNumber) {
  view_.PlaySound(soundNumber);
}

bool RoomScreenSeams::IsPlaying() const {
  return view_.CurrentState() == GameRoomView::State::PLAYING;
}

void RoomScreenSeams::ShowEnding() {
  view_.ChangeNavigationState(GameRoomView::State::ENDING);
}

void RoomScreenSeams::ShowWaiting() {
  view_.ChangeNavigationState(GameRoomView::State::WAITING);
}

}  // namespace vesk
