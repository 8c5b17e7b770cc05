#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/card_model.h"
#include "game/game_player.h"
#include "game/move_vocabulary.h"
#include "game/seat_order.h"
#include "platform/engine/math.h"

namespace vesk {

// A card released lower than this (world units) is still over the hand.
inline constexpr float kLowestPlayHeight = -2.3f;
// Where the legality test places a card when it checks the hand for anything
// playable, and where a replayed move's card is.
inline constexpr engine::Vec3 kHandCheckPosition{0, 600, 0};
inline constexpr engine::Vec3 kReplayPosition{0, 1000, 0};

// What the next-turn step found.
enum class TurnResult {
  NEXT_SEAT,  // currentTurnIndex moved on
  WINNER,     // a hand is empty: playerThatHasWonGameIndex is set, the turn stays
  NO_GAME,    // no seats: nothing to do
};

// What the local player must or may do once the turn reaches them.
enum class TurnStart {
  ANSWER_STACK,        // limitedToValue is set: answer with that value, or take the stack
  TAKE_STACK,          // nothing to answer the stacked draw with: take it at once
  SKIPPED,             // a skip is on the table: write "SkippedTurn" and pass
  PLAY,                // a normal turn with something playable
  DRAW_AUTOMATICALLY,  // a normal turn with nothing playable: draw after the wait
};

// The table of one game as this device sees it: seats, hands, pile, active
// card, direction, draw stack and turn, with the rules that change them.
//
// GameRoomView owns one GameTable and keeps no copy of its fields: the screen
// reads them to present the table and calls the operations below at the
// moments its animations reach (a card leaves the hand when it is accepted and
// goes to the bottom of the pile when it has landed). Nothing here animates,
// waits, logs or writes a move, so the rules run the same on every device and
// two devices' tables compare field by field.
//
// Seats are named by their index in usersOrder; kNoSeat stands for none. A
// device in the room but not among the first move's seats has no local seat:
// it watches the table, the turn never becomes its own, it refuses every card
// its user drags, and its screen writes no move (its screen writes only on the
// local player's turn).
//
// Every card id on the table went through a check on its way in (the start's
// deck, a played card), so lookups index the catalogue directly.
struct GameTable {
  explicit GameTable(const std::vector<CardModel>& listOfCards) : listOfCards_(&listOfCards) {}

  // The seats in turn order, rotated for this device.
  std::vector<GamePlayer> usersOrder;
  // This device's seat (the one whose AgoraId is this device's uid).
  int localPlayerIndex = kNoSeat;
  int currentTurnIndex = kNoSeat;
  // +1: play moves to the next seat of usersOrder; -1: to the previous one.
  int turnIncreaser = 1;
  // The card on top of the discard pile, which the next card must match.
  CardModel lastCardPlayed;
  // While the local player may answer a stacked draw: the one value they may play.
  std::string limitedToValue;
  // The draw pile; the last element is the top card.
  std::vector<std::int32_t> deckList;
  // The cards the next player must take unless they answer.
  std::int32_t cardsToDrawStack = 0;
  // The card on the table has had its effect: the next turn treats it as plain.
  bool ignoreEffectsForThisTurn = false;
  int playerThatHasWonGameIndex = kNoSeat;

  // nullptr when there is no such seat.
  GamePlayer* LocalPlayer() { return Seat(localPlayerIndex); }
  const GamePlayer* LocalPlayer() const { return Seat(localPlayerIndex); }
  GamePlayer* CurrentTurn() { return Seat(currentTurnIndex); }
  const GamePlayer* CurrentTurn() const { return Seat(currentTurnIndex); }
  bool IsLocalTurn() const {
    return LocalPlayer() != nullptr && currentTurnIndex == localPlayerIndex;
  }
  // The catalogue entry of an id already on the table.
  const CardModel& Card(std::int32_t id) const { return (*listOfCards_)[id]; }

  // The screen enters its playing state: play runs forwards and it is nobody's turn.
  void ResetTurn();

  // Sets up a new game and deals it: `seats` in the order of the game's first
  // move, `deck` its 108 shuffled ids (bottom first), `firstTurnSeat` an index
  // into `seats` (FirstTurnSeat). Rotates the seats for `userUid`, quadruples
  // the deck, clears the stack and the effect flag, then PrepareGame.
  void StartGame(std::vector<GamePlayer> seats, std::vector<std::int32_t> deck,
                 std::uint32_t userUid, std::size_t firstTurnSeat);

  // The deal: from seat `indexOfFirstTurn` forwards, each seat takes the
  // seven top cards in one block. Then the first card is turned: action and
  // black cards on top go to the bottom, in the order they left the top, until
  // a number card is on top; it becomes the active card. The first turn is
  // `indexOfFirstTurn`'s.
  void PrepareGame(std::size_t indexOfFirstTurn);

  // After every completed move: clears the value limit, then either finds the
  // first seat in usersOrder with no cards left (the winner; the turn stays) or
  // moves the turn one seat in the direction of play.
  TurnResult TriggerNextTurn();
  // A seat's number of cards as the winner check counts it: the hand's length
  // for this device's own seat, CardCount for the others.
  std::int32_t SeatCardCount(std::size_t seat) const;

  // Whether `model` may go on the table. `userTriggered` is false for a card
  // replayed from the log, which is accepted without looking at colour or
  // value; a value limit still holds.
  bool CanBePlayed(const CardModel& model, bool userTriggered, engine::Vec3 position) const;
  // True when the local hand holds a card of `value`; false without a local seat.
  bool UserHasCardsWithValue(std::string_view value) const;
  // True when some card of the local hand passes CanBePlayed as the user's.
  bool HasPlayableCard() const;

  // The turn has reached the local player: clears the value limit and decides
  // what the turn is (setting the limit for ANSWER_STACK).
  TurnStart TurnWasActivated();

  // Why a move from the log cannot be replayed on this table, or nullopt when
  // it can. Only a "PlayCard" names a card (other moves' CardId is not read);
  // it must be a coloured card or a coloured face (a black card is logged as
  // the face of its chosen colour) that the player whose turn it is holds.
  // Every device holds every hand, so every device refuses the same moves;
  // the replay skips a refused move and changes nothing.
  std::optional<std::string> CheckReplayedMove(MoveAction action, std::int32_t cardId) const;

  // The player whose turn it is puts card `cardId` on the table. Refused
  // (false, nothing changes) when the user plays out of turn, when
  // CanBePlayed says no, or when the player does not hold the card. Otherwise
  // the card leaves the hand and becomes the active card, and its effect is
  // applied: reverse turns the direction, draw2 adds 2 to the stack, draw4 4.
  //
  // A coloured card leaves the hand as the first card with its id. A card of
  // value "draw4" or "wild" leaves as the first card of that value, on every
  // device, the player's own included: the log records only the chosen face,
  // so this is the one card every device can agree on (the black cards of a
  // value are alike).
  bool PlayCard(std::int32_t cardId, bool userTriggered, engine::Vec3 position);
  // A card that has landed on the table goes to the bottom of the pile.
  void RecycleToBottom(std::int32_t cardId) { deckList.insert(deckList.begin(), cardId); }
  // After the local player's "draw4" or "wild": the face of `color` ("red",
  // "yellow", "green", "blue") becomes the active card and goes to the bottom
  // of the pile. Returns the face, to be written as the "PlayCard"; nullopt
  // (nothing changes) when the active card is no such card or the colour is
  // unknown.
  std::optional<CardModel> ChooseColor(std::string_view color);

  // Seat `seat` takes the top card of the pile; CardCount goes up except for
  // this device's own seat. An empty pile gives nothing (nullopt) and changes
  // nothing, on every device alike: the draw still counts as made, so the
  // move completes and the turn goes on as after any draw.
  std::optional<std::int32_t> DrawCard(int seat);
  // The local player takes the whole stack at once (fewer cards if the pile
  // runs out); the stack becomes 0. Returns the drawn ids in hand order.
  std::vector<std::int32_t> AcceptDrawingCards();
  // Replay of a draw-and-skip move by the player whose turn it is: marks the
  // table card's effect as served and returns how many cards they take, one
  // DrawCard each: the stack for "DrawCardsAndSkipTurn" (which empties it), 2
  // or 4 for "Draw2AndSkipTurn" and "Draw4AndSkipTurn" (stack unchanged), 0
  // for any other move. With 0 cards the move is complete at once.
  std::int32_t BeginDrawAndSkip(MoveAction action);

  // Field by field. Two devices' tables differ at least in the rotation and the
  // local seat.
  bool operator==(const GameTable&) const = default;

 private:
  GamePlayer* Seat(int index);
  const GamePlayer* Seat(int index) const;
  std::optional<std::int32_t> TakeTopCard();
  // Why the current seat cannot put `cardId` on the table, or nullopt.
  std::optional<std::string> PlayProblem(std::int32_t cardId, bool userTriggered) const;

  const std::vector<CardModel>* listOfCards_;
};

}  // namespace vesk
