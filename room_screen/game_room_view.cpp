#include "room_screen/game_room_view.h"

#include "app/project_client.h"
#include "platform/engine/platform.h"

namespace vesk {

GameRoomView::GameRoomView(ProjectClient& client)
    : listOfCards(BuildCardCatalogue()),
      valueOfCards(BuildPointTable()),
      maxStackRotation(kMaxStackRotation),
      client_(client) {}

void GameRoomView::Show() {
  shown_ = true;
  client_.Platform().Log().Info("GameRoomView: shown");
}

void GameRoomView::Hide() {
  if (!shown_) return;
  shown_ = false;
  client_.Platform().Log().Info("GameRoomView: hidden");
}

}  // namespace vesk
