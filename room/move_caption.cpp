/*
 * Puts an applied move into one English sentence. MoveCaption names the acting seat, then picks
 * the wording by action; a played card goes to PlayCaption, which also needs the seat that is
 * next. The table must already have the move applied, because the stack count and the card's
 * chosen colour are read from it.
 */
#include "room/move_caption.h"

#include "game/card_catalogue.h"
#include "room/player_names.h"

namespace vesk {

namespace {

constexpr const char* kNoName = "A player";

// A sentence's subject: the name, and whether the verbs must agree with "You".
struct Who {
  std::string name;
  bool you = false;
  // The verb "to be" in the past, as the subject takes it.
  const char* was() const { return you ? "were" : "was"; }
};

Who SeatName(const GameTable& table, int seat, int localSeat) {
  // A watching device has localSeat kNoSeat; without the first test an outcome with no seat would
  // read as "You".
  if (seat != kNoSeat && seat == localSeat) return {"You", true};
  const GamePlayer* player = table.Seat(seat);
  std::string shown = player != nullptr ? ShownName(player->Name) : std::string();
  // Also reached by a name made only of characters ShownName drops, such as "<>".
  if (shown.empty()) return {kNoName};
  return {std::move(shown)};
}

std::string Cards(std::size_t count) {
  if (count == 1) return "1 card";
  return std::to_string(count) + " cards";
}

// "a red 7", "a blue skip", "a +4": how a card on the table is named.
std::string CardName(const CardModel& card) {
  const std::string& value = card.Value;
  if (value == "wild") return "a wild card";
  if (value == "draw4") return "a +4";
  const std::string colour = card.Color + " ";
  if (value == "draw2") return "a " + colour + "+2";
  return "a " + colour + value;
}

std::string PlayCaption(const MoveOutcome& outcome, const GameTable& table, const Who& who,
                        const Who& next) {
  const CardModel& card = table.Card(outcome.cardPlayed);
  const std::string& value = card.Value;
  // The order of the tests matters: a winning card ends the sentence here, whatever it would have
  // done to the next player.
  if (outcome.winner != kNoSeat) return who.name + " played " + CardName(card) + " and won!";
  // A black card lies on the table as the face of the colour chosen.
  const std::string chose = IsBlackValue(value) ? " and chose " + card.Color : "";
  const std::string toDraw = std::to_string(table.cardsToDrawStack) + " to draw";
  // Tested before the plain wording, so a +4 that brings the stack to 8 reads "answered with +4
  // and chose red: 8 to draw".
  if (outcome.answeredStack) {
    return who.name + " answered with " + (value == "draw4" ? "+4" : "+2") + chose + ": " + toDraw;
  }
  std::string caption = who.name + " played " + CardName(card) + chose;
  if (value == "skip") return caption + ": " + next.name + " " + next.was() + " skipped";
  if (value == "reverse") return caption + ": play turns the other way";
  if (value == "draw2" || value == "draw4") return caption + ": " + toDraw;
  return caption;
}

}  // namespace

std::string MoveCaption(const MoveOutcome& outcome, const GameTable& table, int localSeat) {
  if (!outcome) return {};
  const Who who = SeatName(table, outcome.seat, localSeat);
  const std::size_t drawn = outcome.cardsDrawn.size();
  switch (outcome.action) {
    case MoveAction::START_GAME:
      return "A new game: " + who.name + (who.you ? " play" : " plays") + " first";
    case MoveAction::PLAY_CARD:
      return PlayCaption(outcome, table, who, SeatName(table, outcome.nextSeat, localSeat));
    case MoveAction::DRAW1:
      return drawn == 0 ? who.name + " found the pile empty" : who.name + " drew a card";
    case MoveAction::SKIPPED_TURN:
      return who.name + (outcome.skipped ? " " + std::string(who.was()) + " skipped" : " passed");
    case MoveAction::DRAW_CARDS_AND_SKIP_TURN:
      // Counts the cards the outcome lists as drawn, not the table's stack.
      return who.name + " took " + Cards(drawn);
    case MoveAction::DRAW2_AND_SKIP_TURN:
    case MoveAction::DRAW4_AND_SKIP_TURN:
      return who.name + " drew " + Cards(drawn) + " and passed";
  }
  return {};
}

}  // namespace vesk
