// The turn reaching the local player and the local player's own actions:
// cards dropped on the table, the deck, the colour of a black card.
#include <algorithm>

#include "game/rules.h"
#include "platform/engine/platform.h"
#include "room/play_refusal.h"
#include "room/room_session.h"

namespace vesk {

namespace {

constexpr int kRefusedSound = 5;
constexpr int kCardLeavesDeckSound = 1;
constexpr const char* kAnsweredPopupKey = "HasAnsweredOnceTo4Or2Popup";

// The pass that follows a single draw, built as a bare log entry: unlike the moves made through
// LocalMove, it changes nothing on the table here. It names no card, hence -1.
GameAction Pass(std::int32_t id) {
  return GameAction(id, -1, std::string(MoveActionName(MoveAction::SKIPPED_TURN)), "");
}

}  // namespace

bool RoomSession::MayPlay(std::int32_t cardId) const {
  return !actedThisTurn_ && IsLocalTurn() && CanBePlayed(table_, localSeat_, cardId);
}

// An action already taken gets the same answer as a foreign turn, since the local seat may still
// hold the turn while its card is in flight.
std::string RoomSession::PlayRefusal(std::int32_t cardId) const {
  if (actedThisTurn_ || !IsLocalTurn()) return "Not your turn";
  return PlayRefusalText(table_, localSeat_, cardId);
}

// Returns whether the drop is accepted, not whether a move was written. A coloured card is applied
// at once through LocalMove, but its write and the change of turn wait in ShowMove's continuation.
// A black card only opens the colour choice, and OnColorClick finishes the play.
bool RoomSession::CardWasPlayed(std::int32_t cardId) {
  if (!MayPlay(cardId)) {
    view_.PlaySound(kRefusedSound);
    return false;
  }
  // Set before any animation starts, so a second card dropped while the first is still moving is
  // refused by MayPlay.
  actedThisTurn_ = true;
  if (IsBlackValue(table_.Card(cardId).Value)) {
    // The play goes on with the colour choice; nothing is written yet.
    pendingBlack_ = cardId;
    tableView_.ShowColourChoice(true);
    return true;
  }
  MoveOutcome outcome;
  const GameAction move = LocalMove(MoveAction::PLAY_CARD, cardId, outcome);
  tableView_.ShowMove(outcome, Guard([this, move] {
                   WriteMove(move, true);
                   TriggerNextTurn();
                 }));
  return true;
}

// Turns the pending black card into the face with its value and the chosen colour, and plays that
// face's id. The logged card id thus carries the colour. An unknown colour leaves pendingBlack_
// set, so the player can choose again.
void RoomSession::OnColorClick(const std::string& color) {
  if (!pendingBlack_) {
    Log().Warning("Colour \"" + color + "\" chosen with no wild card to colour");
    return;
  }
  const std::optional<std::int32_t> face = FaceId(table_.Card(*pendingBlack_).Value, color);
  if (!face) {
    Log().Warning("\"" + color + "\" is no colour a wild card can take");
    return;
  }
  // Cleared before the move is made, so another click on a colour stops at the check above instead
  // of playing the card twice.
  pendingBlack_.reset();
  tableView_.ShowColourChoice(false);
  MoveOutcome outcome;
  const GameAction move = LocalMove(MoveAction::PLAY_CARD, *face, outcome);
  if (!outcome) {
    Log().Error("The chosen colour does not apply: " + outcome.skipReason);
    return;
  }
  tableView_.ShowChosenColour(outcome);
  WriteMove(move, true);
  tableView_.UpdateCardPlayersCounter();
  TriggerNextTurn();
}

// The press means one of two things: with limitedToValue set by TurnWasActivated it accepts the
// whole stack, otherwise it draws one card and ends the turn.
void RoomSession::OnDeckPressed() {
  // The button may still be interactive after the turn has passed.
  if (!IsLocalTurn() || actedThisTurn_) return;
  tableView_.SetDeckInteractable(false);
  if (!limitedToValue.empty()) {
    AcceptDrawingCards();
    return;
  }
  actedThisTurn_ = true;
  // Counted before the draw, so it is the new card's zero-based place: with seven cards in hand
  // the drawn one gets number 7.
  const auto cardNumber = static_cast<std::int32_t>(LocalPlayer()->CardsData.size());
  MoveOutcome outcome;
  const GameAction draw = LocalMove(MoveAction::DRAW1, -1, outcome);
  view_.PlaySound(kCardLeavesDeckSound);
  // The turn ends with the draw, even when the drawn card could be played;
  // it passes when this "SkippedTurn" comes back from the log.
  std::function<void()> arrived = Guard([this, draw] {
    tableView_.UpdateCardPlayersCounter();
    WriteMove(draw, true);
    // NextMoveId is asked for after the draw has been handed to WriteMove, so that the pass is
    // numbered behind it.
    WriteMove(Pass(NextMoveId()), false);
  });
  if (!outcome.cardsDrawn.empty()) {
    tableView_.AddCardToPlayerHand(table_.Card(outcome.cardsDrawn.front()), std::move(arrived),
                              cardNumber);
  } else {
    // With an empty pile no card flies and nothing would call the continuation; without this the
    // draw and the pass would not be written.
    arrived();
  }
}

// Opens the turn the table already points to; the move applied before this call is what advanced
// it. A win is looked at first, so a finished game does not open another turn. A local turn goes
// on to TurnWasActivated, which can come back here when that turn is skipped.
void RoomSession::TriggerNextTurn() {
  limitedToValue.clear();
  if (table_.playerThatHasWonGameIndex != kNoSeat) {
    ActivateEndingGame(table_.playerThatHasWonGameIndex);
    return;
  }
  if (table_.CurrentTurn() == nullptr) return;
  currentTurn_ = table_.currentTurnIndex;
  tableView_.UpdatePlayerTurnVisual();
  if (IsLocalTurn()) TurnWasActivated();
}

// Lifts the block on local actions, then lets the rules choose how the turn opens. The block has
// to be lifted first because the branches that act for the player set it again.
void RoomSession::TurnWasActivated() {
  actedThisTurn_ = false;
  limitedToValue.clear();
  switch (StartOfTurn(table_, localSeat_)) {
    case TurnStart::ANSWER_STACK:
      tableView_.SetDeckInteractable(true);
      limitedToValue = std::string(LiveStackValue(table_));
      tableView_.PrepareAnswerPopup(limitedToValue);
      ShowAnswerWith4Or2Popup();
      return;
    case TurnStart::TAKE_STACK:
      AcceptDrawingCards();
      return;
    // This pass is applied locally before it is written, so the turn moves on at once instead of
    // waiting for the log as the pass after a draw does.
    case TurnStart::SKIPPED: {
      actedThisTurn_ = true;
      MoveOutcome outcome;
      const GameAction pass = LocalMove(MoveAction::SKIPPED_TURN, -1, outcome);
      WriteMove(pass, true);
      tableView_.UpdateCardPlayersCounter();
      TriggerNextTurn();
      return;
    }
    case TurnStart::PLAY:
      tableView_.SetDeckInteractable(true);
      return;
    case TurnStart::DRAW_AUTOMATICALLY:
      tableView_.SetDeckInteractable(false);
      platform_.Timers().After(kAutomaticDrawSeconds, Guard([this] { DrawAutomatically(); }));
      return;
  }
}

// Runs from a timer, so seat and turn are checked again. After the draw a playable hand keeps the
// turn open, with actedThisTurn_ still false; otherwise the pass is written.
void RoomSession::DrawAutomatically() {
  const GamePlayer* local = LocalPlayer();
  if (local == nullptr || !IsLocalTurn()) return;
  const auto cardNumber = static_cast<std::int32_t>(local->CardsData.size());
  MoveOutcome outcome;
  const GameAction draw = LocalMove(MoveAction::DRAW1, -1, outcome);
  if (!outcome.cardsDrawn.empty()) {
    tableView_.AddCardToPlayerHand(table_.Card(outcome.cardsDrawn.front()), nullptr, cardNumber);
  }
  tableView_.UpdateCardPlayersCounter();
  WriteMove(draw, true);
  if (HasPlayableCard(table_, localSeat_)) {
    tableView_.SetDeckInteractable(true);
    return;
  }
  // The turn passes when this "SkippedTurn" comes back from the log.
  actedThisTurn_ = true;
  WriteMove(Pass(NextMoveId()), false);
}

// Takes the whole stack as one move, applied and written before any card is shown. The timers
// below pace the display and the local change of turn, not the log.
void RoomSession::AcceptDrawingCards() {
  const GamePlayer* local = LocalPlayer();
  if (local == nullptr) return;
  actedThisTurn_ = true;
  const std::size_t handBefore = local->CardsData.size();
  MoveOutcome outcome;
  const GameAction take = LocalMove(MoveAction::DRAW_CARDS_AND_SKIP_TURN, -1, outcome);
  WriteMove(take, true);
  tableView_.UpdateCardPlayersCounter();
  const std::vector<std::int32_t>& drawn = outcome.cardsDrawn;
  if (drawn.empty()) {
    // The pile ran out: nothing arrives, and the turn passes all the same.
    TriggerNextTurn();
    return;
  }
  // The turn passes once the second card has arrived (the first, when only
  // one could be drawn); later cards keep arriving after it.
  const std::size_t passesAt = std::min<std::size_t>(1, drawn.size() - 1);
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const CardModel model = table_.Card(drawn[i]);
    // Numbers continue from the old hand: two cards drawn onto seven get 7 and 8.
    const auto cardNumber = static_cast<std::int32_t>(handBefore + i);
    std::function<void()> arrived;
    if (i == passesAt) arrived = Guard([this] { TriggerNextTurn(); });
    platform_.Timers().After(kStackDrawSeconds * static_cast<double>(i),
                             Guard([this, model, cardNumber, arrived] {
                               tableView_.AddCardToPlayerHand(model, arrived, cardNumber);
                             }));
  }
}

void RoomSession::ShowAnswerWith4Or2Popup() {
  engine::Preferences& preferences = platform_.Preferences();
  if (preferences.GetInt(kAnsweredPopupKey, 0) != 0) return;
  // Stored before the popup shows, so the hint appears once for these preferences.
  preferences.SetInt(kAnsweredPopupKey, 1);
  tableView_.ShowAnswerPopup();
}

}  // namespace vesk
