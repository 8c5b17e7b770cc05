// Where the card game plugs into the room screen: the owner's start, the
// replay of moves, the endings and the table's buttons. The room screen
// calls these at the moments the game needs; the game's own steps come with
// the card game, and until then each says so in the log.
#include "backend/network_controller.h"
#include "game/move_vocabulary.h"
#include "platform/engine/log.h"
#include "platform/engine/text.h"
#include "room_screen/game_room_view.h"

namespace vesk {

void GameRoomView::OnWaitingStartGameClick() {
  // The card game fills this in: the owner's start of a game.
  Log().Info("Start of a game asked; the card game is not built in yet.");
}

void GameRoomView::PlayGameAction(const GameAction& action) {
  // The card game replays the moves of the vocabulary here and takes each off
  // the queue when its animation has ended. A move outside the vocabulary
  // would stop every later one, so it is skipped.
  if (!ParseMoveAction(action.Action)) {
    Log().Warning("Skipped move " + std::to_string(action.Id) + ": \"" + action.Action +
                  "\" is no move of the game.");
  } else {
    Log().Info("Move " + std::to_string(action.Id) + " (" + action.Action +
               ") not replayed: the card game is not built in yet.");
  }
  gameQueue.pop_front();
}

void GameRoomView::SetEndingState(std::string state) {
  endingState = std::move(state);
  // The card game fills this in: "showingPoints" starts the points count.
  if (endingState == "showingPoints") {
    Log().Info("The points count comes with the card game.");
  }
}

void GameRoomView::ShowLeaderboardPopup() {
  // The card game fills this in: the room's leaderboard after a scored game.
  Log().Info("The leaderboard comes with the card game.");
}

void GameRoomView::OnColorClick(const std::string& color) {
  // The card game fills this in: the colour chosen after a wild card.
  Log().Info("Colour " + color + " chosen; the card game is not built in yet.");
}

void GameRoomView::OnDeckPressed() {
  // The card game fills this in: drawing a card from the deck.
  Log().Info("Deck pressed; the card game is not built in yet.");
}

}  // namespace vesk
