#pragma once

#include <cstdint>
#include <string>

#include "game/apply_move.h"
#include "game/card_catalogue.h"
#include "game/move_vocabulary.h"
#include "game/rules.h"

namespace vesk::testing {

// The move a plain player makes next on `table`, as its client writes it
// into the log under `id`: the seat whose turn it is answers a stacked draw
// when it can and takes it when it cannot, passes when skipped, plays its
// first playable card (a black one as its red face), and otherwise draws,
// then plays what became playable or passes. For tests and figures that
// need a legal game without the screens.
inline GameAction NextLegalMove(const GameTable& table, std::int32_t id) {
  const int seat = table.currentTurnIndex;
  auto move = [id](MoveAction action, std::int32_t card = -1) {
    std::string infos;
    if (action == MoveAction::PLAY_CARD) infos = PlayCardInfos(CardCatalogue()[card].Value);
    return GameAction(id, card, std::string(MoveActionName(action)), infos);
  };
  const TurnStart start = StartOfTurn(table, seat);
  if (start == TurnStart::TAKE_STACK) return move(MoveAction::DRAW_CARDS_AND_SKIP_TURN);
  if (start == TurnStart::SKIPPED) return move(MoveAction::SKIPPED_TURN);
  for (const std::int32_t card : table.usersOrder[seat].CardsData) {
    if (!CanBePlayed(table, seat, card)) continue;
    const CardModel& model = table.Card(card);
    return move(MoveAction::PLAY_CARD,
                IsBlackValue(model.Value) ? *FaceId(model.Value, "red") : card);
  }
  if (start == TurnStart::ANSWER_STACK) return move(MoveAction::DRAW_CARDS_AND_SKIP_TURN);
  return move(table.drawsThisTurn == 0 ? MoveAction::DRAW1 : MoveAction::SKIPPED_TURN);
}

}  // namespace vesk::testing
