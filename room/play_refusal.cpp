/*
 * Explains a refused card by asking the rules again. Legal comes first, so an allowed card gives
 * no text; then the reasons are tried from the widest to the narrowest: turn, stacked draw or
 * skip, hand, and last the colour and value to match. The first that fits is the answer.
 */
#include "room/play_refusal.h"

#include <string_view>

#include "game/card_catalogue.h"
#include "game/move_vocabulary.h"
#include "game/rules.h"

namespace vesk {

namespace {

// How a value reads on a card: "7", "+2", "skip", "reverse"; empty for the
// black values, which follow anything outside a stacked draw.
std::string ValueWords(std::string_view value) {
  if (value == "draw2") return "+2";
  if (value == "draw4" || IsBlackValue(value)) return {};
  return std::string(value);
}

std::string Article(std::string_view word) {
  return !word.empty() && word.front() == '8' ? "an " : "a ";
}

std::string StackWords(const GameTable& table, std::string_view stacked) {
  const std::string draw = stacked == "draw4" ? "+4" : "+2";
  // With +2 cards, a stack of 2 reads "take the cards" and one of 6 "take the 6 cards".
  const std::int32_t single = stacked == "draw4" ? 4 : 2;
  // A stack grown past its one card says how much it has grown.
  if (table.cardsToDrawStack > single) {
    return "Answer the " + draw + " or take the " + std::to_string(table.cardsToDrawStack) +
           " cards";
  }
  return "Answer the " + draw + " or take the cards";
}

}  // namespace

std::string PlayRefusalText(const GameTable& table, int seat, std::int32_t cardId) {
  // Only a question for Legal: this move with id 0 and empty infos is never sent.
  const GameAction play(0, cardId, std::string(MoveActionName(MoveAction::PLAY_CARD)), "");
  if (Legal(table, seat, play)) return {};
  if (seat != table.currentTurnIndex || !table.InPlay()) return "Not your turn";
  switch (StartOfTurn(table, seat)) {
    case TurnStart::ANSWER_STACK:
    case TurnStart::TAKE_STACK:
      return StackWords(table, LiveStackValue(table));
    case TurnStart::SKIPPED:
      return "You are skipped this turn";
    case TurnStart::PLAY:
    case TurnStart::DRAW_AUTOMATICALLY:
      break;
  }
  if (table.HandIndexOf(seat, cardId) < 0) return "This card is not in your hand";
  const CardModel& active = table.lastCardPlayed;
  // Without a real colour there is nothing to tell the player to match.
  if (active.Color.empty() || active.Color == "black") return "This card cannot be played now";
  const std::string value = ValueWords(active.Value);
  std::string words = "Play a " + active.Color + " card";
  // An active red 8 gives "Play a red card or an 8"; a wild turned green gives "Play a green
  // card".
  if (!value.empty()) words += " or " + Article(value) + value;
  return words;
}

}  // namespace vesk
