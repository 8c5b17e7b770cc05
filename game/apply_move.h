#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_action.h"
#include "game/game_table.h"
#include "game/move_vocabulary.h"

namespace vesk {

// What applying one move did to the table.
struct MoveOutcome {
  // False: the move was skipped and the table is unchanged; skipReason says why.
  bool applied = false;
  std::string skipReason;
  MoveAction action = MoveAction::START_GAME;
  // The seat that made the move (whose turn it was).
  int seat = kNoSeat;
  // The card that went on the table (a black card as its chosen face).
  std::int32_t cardPlayed = -1;
  // The cards the seat took, in the order taken; fewer than asked when the
  // pile ran out.
  std::vector<std::int32_t> cardsDrawn;
  // The turn moved on to the table's currentTurnIndex.
  bool turnPassed = false;
  // A hand is empty: the game is over and the turn stays.
  int winner = kNoSeat;
  // The seat after `seat` in the direction of play once the move is made:
  // where a played card's effect shows.
  int nextSeat = kNoSeat;
  // A "PlayCard" that answered a stacked draw: its card adds to the stack.
  bool answeredStack = false;
  // A "SkippedTurn" that a skip card forced on the seat, rather than one that
  // ends a turn after a draw.
  bool skipped = false;

  explicit operator bool() const { return applied; }
};

// Applies a move read from a game's log to the table. `ownerAgoraId` is the
// "AgoraID" of the room owner's player entry: the seat showing it plays first
// after a "StartGame" (seat 0 without it); other moves do not look at it.
//
// Every device applies the same log the same way, so every device skips the
// same moves: a name outside the vocabulary; a "StartGame" whose Infos do
// not read (see ParseStartGameInfos); any other move before a game is set up
// or once it has a winner; a "PlayCard" naming no card, a bare black card (a
// black card is logged as the face of its chosen colour) or a card its player
// does not hold. A card replayed from the log is otherwise taken as it comes:
// colour and value are the writer's business (see Legal).
//
// "StartGame" deals a new game. "PlayCard": the card leaves the hand, goes on
// the table with its effect, goes to the bottom of the pile, and the turn
// moves on (or the player has won). "Draw1": the player takes one card; the
// turn stays. "SkippedTurn": the card on the table has had its effect and the
// turn moves on. "DrawCardsAndSkipTurn": the player takes the whole stack
// (which empties), "Draw2AndSkipTurn" and "Draw4AndSkipTurn" 2 or 4 cards
// (the stack stays); the card on the table has had its effect; the turn
// moves on.
MoveOutcome ApplyMove(GameTable& table, const GameAction& move,
                      std::optional<std::string_view> ownerAgoraId = std::nullopt);

}  // namespace vesk
