#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "game/card_catalogue.h"
#include "game/card_model.h"
#include "game/game_player.h"
#include "game/seat_order.h"

namespace vesk {

// What the next-turn step found.
enum class TurnResult {
  NEXT_SEAT,  // currentTurnIndex moved on
  WINNER,     // a hand is empty: playerThatHasWonGameIndex is set, the turn stays
  NO_GAME,    // no seats: nothing to do
};

// The table of one game: seats, hands, pile, active card, direction, draw
// stack and turn. Every device holds the same table: the seats stay in the
// order of the game's first move (the cyclic turn order), whoever looks at
// them, and every seat's hand is kept. Where a device's own player sits on
// its screen is the presentation's business (AdjustPlayerOrder).
//
// The table changes only through ApplyMove (game/apply_move.h), which is
// made of the steps below; nothing here animates, waits, logs or writes, so
// every device, a bot and a replay of a stored log reach the same table.
// Seats are named by their index in usersOrder; kNoSeat stands for none.
struct GameTable {
  // On the shared card catalogue.
  GameTable() : GameTable(CardCatalogue()) {}
  explicit GameTable(const std::vector<CardModel>& listOfCards) : listOfCards_(&listOfCards) {}

  // The seats in turn order.
  std::vector<GamePlayer> usersOrder;
  int currentTurnIndex = kNoSeat;
  // +1: play moves to the next seat of usersOrder; -1: to the previous one.
  int turnIncreaser = 1;
  // The card on top of the discard pile, which the next card must match.
  CardModel lastCardPlayed;
  // The draw pile; the last element is the top card.
  std::vector<std::int32_t> deckList;
  // The cards the next player must take unless they answer.
  std::int32_t cardsToDrawStack = 0;
  // The card on the table has had its effect: the next turn treats it as plain.
  bool ignoreEffectsForThisTurn = false;
  // The "Draw1" moves of the seat whose turn it is, in this turn.
  std::int32_t drawsThisTurn = 0;
  int playerThatHasWonGameIndex = kNoSeat;

  // nullptr when there is no such seat.
  GamePlayer* Seat(int index);
  const GamePlayer* Seat(int index) const;
  GamePlayer* CurrentTurn() { return Seat(currentTurnIndex); }
  const GamePlayer* CurrentTurn() const { return Seat(currentTurnIndex); }
  // The seat of this uid, or kNoSeat.
  int SeatOf(std::uint32_t uid) const;
  // A game is set up (a "StartGame" has been applied) and nobody has won it.
  bool InPlay() const { return CurrentTurn() != nullptr && playerThatHasWonGameIndex == kNoSeat; }
  // The catalogue entry of an id already on the table.
  const CardModel& Card(std::int32_t id) const { return (*listOfCards_)[id]; }
  const std::vector<CardModel>& Cards() const { return *listOfCards_; }

  // Sets up a new game and deals it: `seats` in the order of the game's first
  // move, `deck` its 108 shuffled ids (bottom first), `firstTurnSeat` an index
  // into `seats` (FirstTurnSeat). Quadruples the deck, clears the stack, the
  // effect flag and the winner, turns play forwards, then PrepareGame.
  void StartGame(std::vector<GamePlayer> seats, std::vector<std::int32_t> deck,
                 std::size_t firstTurnSeat);

  // The deal: from seat `indexOfFirstTurn` forwards, each seat takes the
  // seven top cards in one block. Then the first card is turned: action and
  // black cards on top go to the bottom, in the order they left the top, until
  // a number card is on top; it becomes the active card. The first turn is
  // `indexOfFirstTurn`'s.
  void PrepareGame(std::size_t indexOfFirstTurn);

  // After every completed move: either finds the first seat with no cards left
  // (the winner; the turn stays) or moves the turn one seat in the direction
  // of play, with no draws made yet.
  TurnResult TriggerNextTurn();
  // A seat's number of cards, as the winner check counts it.
  std::int32_t SeatCardCount(std::size_t seat) const;

  // The card of the current seat's hand that putting `cardId` on the table
  // takes out: the first with that id, or for a card of value "draw4" or
  // "wild" the first card of that value. The log records only a black card's
  // chosen face, so this is the one card every device can agree on (the
  // black cards of a value are alike). -1 when the seat holds none.
  int HandIndexOf(int seat, std::int32_t cardId) const;

  // The player whose turn it is puts `cardId` on the table (it must be in
  // their hand, see HandIndexOf): it leaves the hand, becomes the active card
  // and its effect is applied (reverse turns the direction, draw2 adds 2 to
  // the stack, draw4 4); then it goes to the bottom of the pile.
  void PlayCard(std::int32_t cardId);

  // Seat `seat` takes the top card of the pile. An empty pile gives nothing
  // (nullopt) and changes nothing, on every device alike: the draw still
  // counts as made, so the move completes and the turn goes on as after any
  // draw.
  std::optional<std::int32_t> DrawCard(int seat);

  // Field by field: two devices' tables after the same moves are equal.
  bool operator==(const GameTable&) const = default;

 private:
  std::optional<std::int32_t> TakeTopCard();

  const std::vector<CardModel>* listOfCards_;
};

}  // namespace vesk
