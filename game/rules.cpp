/*
 * Decides whether a seat may make a move and what its turn starts with, without changing the
 * table. Legal settles name, game state and turn before the rule of each action; LegalInLog first
 * checks the form of the log entry. CanBePlayed and HasPlayableCard ask Legal about cards, and
 * StartOfTurn builds on them. What the active card demands depends on ignoreEffectsForThisTurn,
 * which ApplyMove sets once an effect is spent and PlayCard clears.
 */
#include "game/rules.h"

#include <algorithm>

#include "game/card_catalogue.h"
#include "game/move_vocabulary.h"

namespace vesk {

namespace {

// The automatic draw of a player who cannot play, then a press of the deck.
constexpr std::int32_t kDrawsPerTurn = 2;

Verdict Refused(std::string reason) { return Verdict{false, std::move(reason)}; }

bool SkipIsLive(const GameTable& table) {
  return !table.ignoreEffectsForThisTurn && table.lastCardPlayed.Value == "skip";
}

// Legal calls this after proving that `seat` is the current one and exists, so indexing usersOrder
// below stays in range.
Verdict PlayVerdict(const GameTable& table, int seat, std::int32_t cardId) {
  if (!IsCatalogueId(cardId)) return Refused("card id " + std::to_string(cardId) + " is not a card");
  if (table.HandIndexOf(seat, cardId) < 0) {
    return Refused("seat " + std::to_string(table.usersOrder[seat].AgoraId) +
                   " does not hold card " + std::to_string(cardId));
  }
  const CardModel& card = table.Card(cardId);
  // After a wild this is the chosen face, so its Color is the chosen colour and ordinary matching
  // works.
  const CardModel& active = table.lastCardPlayed;
  if (const std::string_view stacked = LiveStackValue(table); !stacked.empty()) {
    // Values must be the same: a draw4 does not answer a draw2, but a draw2 of another colour
    // does.
    if (card.Value != stacked) return Refused("only a " + std::string(stacked) + " answers the stack");
    return {};
  }
  if (SkipIsLive(table)) return Refused("a skipped player passes");
  // A face stands for the black card it was played as.
  if (IsBlackValue(card.Value) || card.Color == active.Color || card.Value == active.Value) return {};
  // On a red 5, a red 9 and a blue 5 pass, and a blue 9 ends here.
  return Refused("card " + std::to_string(cardId) + " matches neither colour nor value");
}

}  // namespace

// The result is a view into table.lastCardPlayed.Value, so use it before the next PlayCard
// replaces that string.
std::string_view LiveStackValue(const GameTable& table) {
  if (table.ignoreEffectsForThisTurn) return {};
  const std::string& value = table.lastCardPlayed.Value;
  return value == "draw2" || value == "draw4" ? std::string_view(value) : std::string_view();
}

Verdict Legal(const GameTable& table, int seat, const GameAction& move) {
  const std::optional<MoveAction> action = ParseMoveAction(move.Action);
  if (!action) return Refused("\"" + move.Action + "\" is no move of the game");
  if (*action == MoveAction::START_GAME) return Refused("only the room's owner starts a game");
  // Guarantees a current seat, so the equality test below also rules out seats that don't exist.
  if (!table.InPlay()) return Refused("no game is being played");
  if (seat != table.currentTurnIndex) return Refused("it is not this seat's turn");
  const bool stacked = !LiveStackValue(table).empty();
  switch (*action) {
    case MoveAction::PLAY_CARD:
      return PlayVerdict(table, seat, move.CardId);
    case MoveAction::DRAW1:
      if (stacked) return Refused("a stacked draw is answered or taken whole");
      if (SkipIsLive(table)) return Refused("a skipped player passes");
      // Counts of 0 and 1 allow another draw; 2 refuses it. ApplyMove does not enforce this limit
      // when it replays.
      if (table.drawsThisTurn >= kDrawsPerTurn) {
        return Refused("a player draws twice a turn at most");
      }
      return {};
    case MoveAction::DRAW_CARDS_AND_SKIP_TURN:
      if (!stacked) return Refused("no draw is stacked");
      return {};
    // Refused as new moves here, although ApplyMove still replays them from a log.
    case MoveAction::DRAW2_AND_SKIP_TURN:
    case MoveAction::DRAW4_AND_SKIP_TURN:
      return Refused("a stacked draw is taken whole, not by a fixed number of cards");
    case MoveAction::SKIPPED_TURN:
      // With a live draw2 and no draws yet this refuses as well: the stack must be answered or
      // taken.
      if (!SkipIsLive(table) && table.drawsThisTurn == 0) {
        return Refused("a player passes only when skipped or after drawing");
      }
      return {};
    case MoveAction::START_GAME:
      return {};
  }
  return {};
}

// An unknown name matches neither action compared below, so it must pass the no-card check and is
// then refused by Legal, as a start is.
Verdict LegalInLog(const GameTable& table, int seat, const GameAction& move) {
  const std::optional<MoveAction> action = ParseMoveAction(move.Action);
  if (action == MoveAction::PLAY_CARD) {
    // Keeps Card() in range; a bad id falls through to Legal, which refuses it with its own
    // reason.
    if (IsCatalogueId(move.CardId)) {
      const CardModel& card = table.Card(move.CardId);
      if (card.Color == "black") {
        return Refused("a black card is logged as the face of its chosen colour");
      }
      if (move.Infos != PlayCardInfos(card.Value)) {
        return Refused("the Infos of a played card is \"4\" for a wild-draw-four, empty otherwise");
      }
    }
  } else if (action != MoveAction::START_GAME &&
             (move.CardId != -1 || !move.Infos.empty())) {
    return Refused("a move without a card carries CardId -1 and no Infos");
  }
  return Legal(table, seat, move);
}

// Asks Legal rather than LegalInLog, so a black card still in the hand, such as 100, can be tested
// before a colour is chosen. The answer is false when it is not this seat's turn.
bool CanBePlayed(const GameTable& table, int seat, std::int32_t cardId) {
  return static_cast<bool>(Legal(table, seat, GameAction(0, cardId, "PlayCard", "")));
}

bool HasPlayableCard(const GameTable& table, int seat) {
  const GamePlayer* player = table.Seat(seat);
  if (player == nullptr) return false;
  return std::any_of(player->CardsData.begin(), player->CardsData.end(),
                     [&](std::int32_t id) { return CanBePlayed(table, seat, id); });
}

// Ignores colour, which suits stack answers: black draw4 cards and their faces share one value.
bool UserHasCardsWithValue(const GameTable& table, int seat, std::string_view value) {
  const GamePlayer* player = table.Seat(seat);
  if (player == nullptr) return false;
  return std::any_of(player->CardsData.begin(), player->CardsData.end(),
                     [&](std::int32_t id) { return table.Card(id).Value == value; });
}

// Does not look at drawsThisTurn, so the answer describes the turn before any draw; ApplyMove
// tests that count itself. The stack case looks at the hand by value alone, the plain case through
// Legal.
TurnStart StartOfTurn(const GameTable& table, int seat) {
  if (const std::string_view stacked = LiveStackValue(table); !stacked.empty()) {
    return UserHasCardsWithValue(table, seat, stacked) ? TurnStart::ANSWER_STACK
                                                       : TurnStart::TAKE_STACK;
  }
  if (SkipIsLive(table)) return TurnStart::SKIPPED;
  return HasPlayableCard(table, seat) ? TurnStart::PLAY : TurnStart::DRAW_AUTOMATICALLY;
}

}  // namespace vesk
