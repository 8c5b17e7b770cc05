// Where the card game plugs into the room screen: the owner's start, the
// replay of moves, the endings and the table's buttons.
#include "room_screen/card_game.h"
#include "room_screen/game_room_view.h"

namespace vesk {

void GameRoomView::OnWaitingStartGameClick() {
  cardGame_->OnWaitingStartGameClick();
}

void GameRoomView::PlayGameAction(const GameAction& action) {
  // A copy: the replay takes the move off the queue once it is complete.
  cardGame_->PlayGameAction(action);
}

void GameRoomView::ActivateEndingGameWithReason(std::string reason) {
  cardGame_->ActivateEndingGameWithReason(reason);
}

void GameRoomView::SetEndingState(std::string state) {
  cardGame_->SetEndingState(state);
}

void GameRoomView::ShowLeaderboardPopup() {
  cardGame_->ShowLeaderboardPopup();
}

void GameRoomView::OnColorClick(const std::string& color) {
  cardGame_->OnColorClick(color);
}

void GameRoomView::OnDeckPressed() {
  cardGame_->OnDeckPressed();
}

}  // namespace vesk
