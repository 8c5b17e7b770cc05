#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace vesk {

namespace engine {
class Element;
class MainThreadQueue;
class Platform;
}  // namespace engine
class CurrentRoom;
struct GameAction;
struct GameTable;
class NetworkController;
class ProfileManager;

// The video tiles as the room screen has ordered them for the current game
// (the screen's own lists).
struct VideoTiles {
  // The four remote tiles; child 1 of each is named with its player's uid.
  const std::vector<engine::Element*>& chatViews;
  // Each tile's "GameData", same order.
  const std::vector<engine::Element*>& chatViewsGameData;
  // The tiles' "EffectAnimation" elements, then the local tile's at index 4.
  const std::vector<engine::Element*>& chatAnimations;
  // The design local positions of the "GameData" elements.
  const std::vector<engine::Vec3>& cardsUIInitialPosition;
};

// What the card game needs of the room screen it is part of. The screen
// owns the card game and hands itself over through this, so the game sees
// only the seams it uses.
class CardGameRoom {
 public:
  virtual ~CardGameRoom() = default;

  virtual engine::Platform& Platform() = 0;
  virtual engine::MainThreadQueue& MainThread() = 0;
  virtual NetworkController& Network() = 0;
  virtual ProfileManager& Profiles() = 0;

  // The screen's template instance; null while the screen is closed.
  virtual engine::Element* Self() const = 0;
  // RoomData.
  virtual CurrentRoom& Room() = 0;
  // The screen's game fields: the table, the replay queue and the ending.
  virtual GameTable& Table() = 0;
  virtual std::deque<GameAction>& GameQueue() = 0;
  virtual std::string& EndingState() = 0;
  virtual bool& SkipEndingSoundAndConfetti() = 0;
  // This device's uid in the room's video channel.
  virtual std::uint32_t UserUid() const = 0;
  // listOfUsers: the uids this device knows, in the order tiles are bound.
  virtual std::vector<std::uint32_t>& ListOfUsers() = 0;
  // The room's owner is the signed-in account.
  virtual bool IsOwner() const = 0;

  virtual VideoTiles Tiles() const = 0;
  virtual void PopulateChatsVariables(int numberOfPlayers) = 0;
  virtual void AdaptVideoStreamingToViews() = 0;
  // _playerCardsInitialPosition: the hand container's design position.
  virtual engine::Vec3 PlayerCardsInitialPosition() const = 0;

  // A sound of the screen's list by number; -1 plays nothing.
  virtual void PlaySound(int soundNumber) = 0;

  // The screen is in its PLAYING state.
  virtual bool IsPlaying() const = 0;
  // The screen's navigation: enter ENDING or WAITING and apply it.
  virtual void ShowEnding() = 0;
  virtual void ShowWaiting() = 0;
};

}  // namespace vesk
