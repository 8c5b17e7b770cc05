/*
 * Implements CardGameRoom on top of the room screen, so that the card game depends on the
 * interface and not on GameRoomView. The object has no state beyond two references.
 */
#pragma once

#include "room_screen/card_game_room.h"

namespace vesk {

// Forward declarations are enough for reference members; the source file includes the full types.
class GameRoomView;
class ProjectClient;

// The room screen as the card game sees it.
class RoomScreenSeams final : public CardGameRoom {
 public:
  // Both objects are borrowed and must outlive this one, since each call goes through one of them.
  RoomScreenSeams(GameRoomView& view, ProjectClient& client) : view_(view), client_(client) {}

  engine::Platform& Platform() override;
  engine::MainThreadQueue& MainThread() override;
  NetworkController& Network() override;
  ProfileManager& Profiles() override;
  engine::Element* Self() const override;
  CurrentRoom& Room() override;
  GameTable& Table() override;
  std::deque<GameAction>& GameQueue() override;
  std::string& EndingState() override;
  bool& SkipEndingSoundAndConfetti() override;
  std::uint32_t UserUid() const override;
  std::vector<std::uint32_t>& ListOfUsers() override;
  bool IsOwner() const override;
  VideoTiles Tiles() const override;
  void PopulateChatsVariables(int numberOfPlayers) override;
  void AdaptVideoStreamingToViews() override;
  engine::Vec3 PlayerCardsInitialPosition() const override;
  void PlaySound(int soundNumber) override;
  bool IsPlaying() const override;
  void ShowEnding() override;
  void ShowWaiting() override;

 private:
  GameRoomView& view_;
  ProjectClient& client_;
};

}  // namespace vesk
