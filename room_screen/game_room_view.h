#pragma once

#include <vector>

#include "app/interfaces.h"
#include "backend/current_room.h"
#include "game/card_catalogue.h"

namespace vesk {

class ProjectClient;

// The screen a room is played on. It also holds the card game's table; the
// catalogue is built once, when the screen object is created.
class GameRoomView final : public IView {
 public:
  explicit GameRoomView(ProjectClient& client);

  void Show() override;
  void Hide() override;
  void Update() override {}

  bool IsShown() const { return shown_; }

  // The current room, shared by the backend operations, the game and the
  // screen; replaced whole, never half-written.
  CurrentRoom RoomData;

  const std::vector<CardModel> listOfCards;
  const PointTable valueOfCards;
  const float maxStackRotation;

 private:
  ProjectClient& client_;
  bool shown_ = false;
};

}  // namespace vesk
