/*
 * Replays one logged move on a GameTable and reports the effect in a MoveOutcome. ApplyMove parses
 * the name, sends a start to the local StartGame, and puts other moves through checks that come
 * before the first write, so a skipped move leaves the table as it was. Past the checks, each case
 * changes the table and, except for Draw1, ends in PassTurn, which looks for a winner before
 * moving the turn.
 */
#include "game/apply_move.h"

#include "game/card_catalogue.h"
#include "game/rules.h"
#include "game/start_game.h"

namespace vesk {

namespace {

MoveOutcome Skipped(MoveAction action, std::string reason) {
  MoveOutcome outcome;
  outcome.action = action;
  outcome.skipReason = std::move(reason);
  return outcome;
}

// Why a "PlayCard" of `cardId` by the player whose turn it is cannot be
// replayed, or empty.
std::string PlayProblem(const GameTable& table, std::int32_t cardId) {
  // Must come first: Card() indexes the catalogue without a range check.
  if (!IsCatalogueId(cardId)) return "card id " + std::to_string(cardId) + " is not a card";
  if (table.Card(cardId).Color == "black") {
    return "card " + std::to_string(cardId) + " is black, not the face of a chosen colour";
  }
  if (table.HandIndexOf(table.currentTurnIndex, cardId) < 0) {
    return "seat " + std::to_string(table.CurrentTurn()->AgoraId) + " does not hold card " +
           std::to_string(cardId);
  }
  return {};
}

void StartGame(GameTable& table, const GameAction& move,
               std::optional<std::string_view> ownerAgoraId, MoveOutcome& outcome) {
  std::string error;
  std::optional<StartGameInfos> infos = ParseStartGameInfos(move.Infos, error);
  if (!infos) {
    outcome.skipReason = error;
    return;
  }
  std::vector<GamePlayer> seats;
  seats.reserve(infos->seats.size());
  for (const std::uint32_t uid : infos->seats) {
    seats.emplace_back(uid, std::string(), 0, false, std::vector<std::int32_t>{});
  }
  // Reads the seats before the next line moves them away.
  const std::size_t first = FirstTurnSeat(seats, ownerAgoraId);
  table.StartGame(std::move(seats), std::move(infos->deck), first);
  outcome.applied = true;
  outcome.seat = table.currentTurnIndex;
}

// The turn moves on, or the player has won.
void PassTurn(GameTable& table, MoveOutcome& outcome) {
  if (table.TriggerNextTurn() == TurnResult::WINNER) {
    outcome.winner = table.playerThatHasWonGameIndex;
  } else {
    outcome.turnPassed = true;
  }
}

// Keeps asking after the pile runs out; those draws add nothing to the hand or to cardsDrawn.
void Draw(GameTable& table, std::int32_t count, MoveOutcome& outcome) {
  for (std::int32_t i = 0; i < count; ++i) {
    if (const auto id = table.DrawCard(table.currentTurnIndex)) outcome.cardsDrawn.push_back(*id);
  }
}

}  // namespace

MoveOutcome ApplyMove(GameTable& table, const GameAction& move,
                      std::optional<std::string_view> ownerAgoraId) {
  const std::optional<MoveAction> action = ParseMoveAction(move.Action);
  if (!action) {
    // The enum has no value for an unknown name, so START_GAME is a filler here and skipReason
    // carries the meaning.
    return Skipped(MoveAction::START_GAME, "\"" + move.Action + "\" is no move of the game");
  }
  MoveOutcome outcome;
  outcome.action = *action;
  if (*action == MoveAction::START_GAME) {
    StartGame(table, move, ownerAgoraId, outcome);
    return outcome;
  }
  // Also guards the CurrentTurn() dereferences in PlayProblem and PlayCard.
  if (table.CurrentTurn() == nullptr) return Skipped(*action, "no game is set up on this table");
  if (table.playerThatHasWonGameIndex != kNoSeat) return Skipped(*action, "the game is over");
  if (*action == MoveAction::PLAY_CARD) {
    if (std::string problem = PlayProblem(table, move.CardId); !problem.empty()) {
      return Skipped(*action, std::move(problem));
    }
  }

  outcome.applied = true;
  // Taken before PassTurn can change currentTurnIndex.
  outcome.seat = table.currentTurnIndex;
  switch (*action) {
    case MoveAction::PLAY_CARD:
      // Must be read before PlayCard, which replaces the active card and makes effects live again:
      // a draw2 laid on a plain 5 would otherwise seem to answer itself.
      outcome.answeredStack = !LiveStackValue(table).empty();
      table.PlayCard(move.CardId);
      outcome.cardPlayed = move.CardId;
      PassTurn(table, outcome);
      break;
    case MoveAction::DRAW1:
      Draw(table, 1, outcome);
      ++table.drawsThisTurn;
      break;
    case MoveAction::SKIPPED_TURN:
      // Worked out before the flag below is set, because StartOfTurn no longer sees a skip once
      // effects are ignored.
      outcome.skipped = table.drawsThisTurn == 0 &&
                        StartOfTurn(table, table.currentTurnIndex) == TurnStart::SKIPPED;
      table.ignoreEffectsForThisTurn = true;
      PassTurn(table, outcome);
      break;
    case MoveAction::DRAW_CARDS_AND_SKIP_TURN: {
      table.ignoreEffectsForThisTurn = true;
      // After two draw2 cards the stack is 4: this seat takes 4, and the next one finds an empty
      // stack and a spent draw2.
      const std::int32_t stack = table.cardsToDrawStack;
      table.cardsToDrawStack = 0;
      Draw(table, stack, outcome);
      PassTurn(table, outcome);
      break;
    }
    case MoveAction::DRAW2_AND_SKIP_TURN:
    case MoveAction::DRAW4_AND_SKIP_TURN:
      table.ignoreEffectsForThisTurn = true;
      Draw(table, *action == MoveAction::DRAW2_AND_SKIP_TURN ? 2 : 4, outcome);
      PassTurn(table, outcome);
      break;
    case MoveAction::START_GAME:
      break;
  }
  // Uses the direction after the move: with four seats, a reverse from seat 1 while playing
  // forwards gives 0. It is filled in on a win too, although the turn then stays.
  outcome.nextSeat =
      NextTurnIndex(outcome.seat, table.turnIncreaser, table.usersOrder.size());
  return outcome;
}

}  // namespace vesk
