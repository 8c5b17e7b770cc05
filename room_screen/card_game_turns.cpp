// Cards landing on the table with their effects, turns reaching the local
// player, and the local player's own actions.
#include <algorithm>

#include "game/card_catalogue.h"
#include "platform/engine/image.h"
#include "platform/engine/platform.h"
#include "platform/tween/tweener.h"
#include "room_screen/card_game.h"
#include "room_screen/card_game_room.h"

namespace vesk {

namespace {

constexpr int kRefusedSound = 5;
constexpr int kCardLeavesDeckSound = 1;
constexpr int kLandingSound = 9;
constexpr int kOpponentDrawFourSound = 3;
constexpr int kOwnDrawFourSound = 2;
constexpr float kFaceTiltSeconds = 0.01f;
// Stored in the preferences; under a changed key the hint would appear once more for players who
// have already seen it.
constexpr const char* kAnsweredPopupKey = "HasAnsweredOnceTo4Or2Popup";

// The sound a card makes when it lands, and the effect it shows.
int LandingSound(const std::string& value) {
  if (value == "reverse") return 8;
  if (value == "draw2") return 3;
  if (value == "skip") return 0;
  // This also covers "draw4", whose own sounds are picked by the callers. For plain cards
  // ShowCardEffect ignores the number.
  return kLandingSound;
}

}  // namespace

// Plays a card for the local player (userTriggered) or for a replayed opponent. True means the
// table took the card, not that the play is over: the turn passes later, when the card lands or,
// for a black card, once a colour is chosen.
bool CardGame::CardWasPlayed(const CardModel& model, engine::Vec3 position, bool userTriggered,
                             bool removeQueue, engine::Element* card) {
  // The turn stays local until the card has landed, so IsLocalTurn alone would let a second card
  // through during the flight; actedThisTurn_ closes that gap.
  if (userTriggered && (actedThisTurn_ || !table.IsLocalTurn())) {
    room_.PlaySound(kRefusedSound);
    return false;
  }
  const GamePlayer* seat = table.CurrentTurn();
  if (seat == nullptr || !table.PlayCard(model.Id, userTriggered, position)) {
    if (userTriggered) room_.PlaySound(kRefusedSound);
    return false;
  }
  const GamePlayer player = *seat;
  if (engine::Element* active = Elements().activeCard.Get()) {
    if (auto* image = active->GetComponent<engine::Image>()) image->SetEnabled(true);
  }
  // Comes after PlayCard, so the ring is mirrored by the direction the table holds with this card
  // down.
  if (model.Value == "reverse") presentation_.MirrorTurnRing(table.turnIncreaser);

  if (userTriggered) {
    actedThisTurn_ = true;
    // Nothing is logged and the turn does not move here; OnColorClick does both. Until then
    // actedThisTurn_ refuses further cards and deck presses.
    if (IsBlackValue(model.Value)) {
      // The play goes on with the colour choice.
      if (card != nullptr) card->Destroy();
      if (engine::Element* popup = Elements().chooseColorPopup.Get()) popup->SetActive(true);
      return true;
    }
    presentation_.UpdateCardPlayersCounter();
    // Taken while the turn is still on the player of this card. The landing callback runs later
    // and keeps this slot.
    const int slot = presentation_.GetNextTurnUserChatAnimation();
    // The model is captured by value because the callback outlives this call. The move is written
    // before TriggerNextTurn, which may itself end the game or log a move for the following turn.
    auto landed = Guard([this, model, slot] {
      table.RecycleToBottom(model.Id);
      WriteMove(MoveAction::PLAY_CARD, model.Id, std::string(PlayCardInfos(model.Value)));
      ShowCardEffect(model.Value, slot, LandingSound(model.Value));
      room_.PlaySound(kLandingSound);
      TriggerNextTurn();
    });
    // Without a card element to move, the flight is built from the player and the model, as for an
    // opponent.
    if (card != nullptr) {
      presentation_.FlyLocalCardToPile(*card, std::move(landed));
    } else {
      presentation_.FlyOpponentCardToPile(player, model, std::move(landed));
    }
    return true;
  }

  // A replayed play writes no move of its own. With removeQueue set, the queued move is completed
  // on landing, before the turn goes on.
  presentation_.UpdateCardPlayersCounter();
  const int slot = presentation_.GetNextTurnUserChatAnimation();
  presentation_.FlyOpponentCardToPile(
      player, model, Guard([this, model, slot, removeQueue] {
        table.RecycleToBottom(model.Id);
        if (removeQueue) CompleteMove();
        ShowCardEffect(model.Value, slot,
                       model.Value == "draw4" ? kOpponentDrawFourSound : LandingSound(model.Value));
        room_.PlaySound(kLandingSound);
        TriggerNextTurn();
      }));
  return true;
}

// "reverse" uses the table's single animation and ignores effectSlot; "draw2", "skip" and "draw4"
// play on the tile in that slot. Other values do nothing, not even the sound.
void CardGame::ShowCardEffect(const std::string& value, int effectSlot, int sound) {
  if (value == "reverse") {
    if (engine::Element* reverse = Elements().reverseAnimation.Get()) {
      reverse->SetAsLastSibling();
      presentation_.StartEffectAnimation(*reverse, sound, nullptr);
    }
    return;
  }
  if (value != "draw2" && value != "skip" && value != "draw4") return;
  if (engine::Element* effect = presentation_.ChatAnimation(effectSlot)) {
    presentation_.PrepareEffectAnimation(*effect, value);
    presentation_.StartEffectAnimation(*effect, sound, nullptr);
  }
}

// Moves the turn on, and either starts the ending or, when the turn reaches this device, calls
// TurnWasActivated. That may come straight back here, for a skipped turn or an empty pile.
void CardGame::TriggerNextTurn() {
  // Once a hand is empty the turn no longer moves.
  if (table.playerThatHasWonGameIndex != kNoSeat) return;
  const TurnResult result = table.TriggerNextTurn();
  if (result == TurnResult::WINNER) {
    ActivateEndingGame(table.playerThatHasWonGameIndex);
    return;
  }
  if (result != TurnResult::NEXT_SEAT) return;
  presentation_.UpdatePlayerTurnVisual();
  if (table.IsLocalTurn()) TurnWasActivated();
}

void CardGame::TurnWasActivated() {
  // Reset before the switch, because the branches that use up the turn at once set it again.
  actedThisTurn_ = false;
  switch (table.TurnWasActivated()) {
    case TurnStart::ANSWER_STACK: {
      // The deck is the way to decline: with limitedToValue set, OnDeckPressed takes the whole
      // stack.
      presentation_.SetDeckInteractable(true);
      if (engine::Element* two = Elements().answerWith4Or2Description2.Get()) {
        two->SetActive(table.limitedToValue == "draw2");
      }
      if (engine::Element* four = Elements().answerWith4Or2Description4.Get()) {
        four->SetActive(table.limitedToValue == "draw4");
      }
      ShowAnswerWith4Or2Popup();
      return;
    }
    case TurnStart::TAKE_STACK:
      AcceptDrawingCards();
      return;
    // The skip is logged and the turn passed on at once, unlike in DrawAutomatically, where it
    // waits for the log.
    case TurnStart::SKIPPED:
      actedThisTurn_ = true;
      WriteMove(MoveAction::SKIPPED_TURN, -1, "");
      presentation_.UpdateCardPlayersCounter();
      TriggerNextTurn();
      return;
    case TurnStart::PLAY:
      presentation_.SetDeckInteractable(true);
      return;
    case TurnStart::DRAW_AUTOMATICALLY:
      // Keeps the player from drawing by hand during the delay before the automatic draw.
      presentation_.SetDeckInteractable(false);
      Platform().Timers().After(kAutomaticDrawSeconds, Guard([this] { DrawAutomatically(); }),
                                Elements().playingState);
      return;
  }
}

void CardGame::DrawAutomatically() {
  const GamePlayer* local = table.LocalPlayer();
  // Checked again because the turn may have moved while the timer ran.
  if (local == nullptr || !table.IsLocalTurn()) return;
  // The hand size before the draw is the new card's number: with seven cards held, numbered 0 to
  // 6, it gets 7.
  const int cardNumber = static_cast<int>(local->CardsData.size());
  if (const auto drawn = table.DrawCard(table.localPlayerIndex)) {
    presentation_.AddCardToPlayerHand(table.Card(*drawn), nullptr, cardNumber);
  }
  presentation_.UpdateCardPlayersCounter();
  WriteMove(MoveAction::DRAW1, -1, "");
  // The turn stays open here: actedThisTurn_ is still false, so the player may play a card or
  // press the deck.
  if (table.HasPlayableCard()) {
    presentation_.SetDeckInteractable(true);
    return;
  }
  // The turn passes when this "SkippedTurn" comes back from the log.
  actedThisTurn_ = true;
  WriteMove(MoveAction::SKIPPED_TURN, -1, "", true);
}

// Takes the whole pending stack. It is logged as one move that includes the skip, so no separate
// SKIPPED_TURN is written.
void CardGame::AcceptDrawingCards() {
  const GamePlayer* local = table.LocalPlayer();
  if (local == nullptr) return;
  actedThisTurn_ = true;
  // Read before the table draws, as the starting number for the new cards.
  const std::size_t handBefore = local->CardsData.size();
  const std::vector<std::int32_t> drawn = table.AcceptDrawingCards();
  WriteMove(MoveAction::DRAW_CARDS_AND_SKIP_TURN, -1, "");
  presentation_.UpdateCardPlayersCounter();
  // This return also keeps drawn.size() - 1 below from wrapping round.
  if (drawn.empty()) {
    // The pile ran out: nothing arrives, and the turn passes all the same.
    TriggerNextTurn();
    return;
  }
  // The turn passes once the second card has arrived (the first, when only
  // one could be drawn).
  const std::size_t passesAt = std::min<std::size_t>(1, drawn.size() - 1);
  // Arrivals are staggered by kStackDrawSeconds. With five cards held and four drawn, they get
  // numbers 5 to 8 at delays of 0 to 3 steps. Only card 1 carries the callback, so the turn passes
  // once, while the last two may still be on their way.
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    const CardModel model = table.Card(drawn[i]);
    const int cardNumber = static_cast<int>(handBefore + i);
    std::function<void()> arrived;
    if (i == passesAt) arrived = Guard([this] { TriggerNextTurn(); });
    Platform().Timers().After(kStackDrawSeconds * static_cast<double>(i),
                              Guard([this, model, cardNumber, arrived] {
                                presentation_.AddCardToPlayerHand(model, arrived, cardNumber);
                              }),
                              Elements().playingState);
  }
}

// Shows the draw without changing the table. With no current seat there is no flight, but
// onFinalized still runs so that the caller's sequence continues.
void CardGame::OpponentDrawsCard(std::function<void()> onFinalized) {
  room_.PlaySound(kCardLeavesDeckSound);
  const GamePlayer* seat = table.CurrentTurn();
  if (seat == nullptr) {
    if (onFinalized) onFinalized();
    return;
  }
  presentation_.FlyOpponentDraw(*seat, std::move(onFinalized));
}

void CardGame::ShowAnswerWith4Or2Popup() {
  engine::Preferences& preferences = Platform().Preferences();
  if (preferences.GetInt(kAnsweredPopupKey, 0) != 0) return;
  preferences.SetInt(kAnsweredPopupKey, 1);
  if (engine::Element* popup = Elements().answerWith4Or2Popup.Get()) popup->SetActive(true);
}

void CardGame::OnDeckPressed() {
  // The button may still be interactive after the turn has passed.
  if (!table.IsLocalTurn() || actedThisTurn_) return;
  presentation_.SetDeckInteractable(false);
  // A set value means a draw stack is waiting, and the press accepts it instead of drawing a
  // single card.
  if (!table.limitedToValue.empty()) {
    AcceptDrawingCards();
    return;
  }
  // Set before the card flies, so nothing can be played while it is on its way.
  actedThisTurn_ = true;
  const int cardNumber = static_cast<int>(table.LocalPlayer()->CardsData.size());
  const std::optional<std::int32_t> drawn = table.DrawCard(table.localPlayerIndex);
  room_.PlaySound(kCardLeavesDeckSound);
  // The turn ends with the draw, even when the drawn card could be played;
  // it passes when this "SkippedTurn" comes back from the log.
  std::function<void()> arrived = Guard([this] {
    presentation_.UpdateCardPlayersCounter();
    WriteMove(MoveAction::DRAW1, -1, "");
    WriteMove(MoveAction::SKIPPED_TURN, -1, "", true);
  });
  if (drawn) {
    presentation_.AddCardToPlayerHand(table.Card(*drawn), std::move(arrived), cardNumber);
  } else {
    // With nothing drawn there is no flight to wait for; both moves are still logged, or the turn
    // would stay here.
    arrived();
  }
}

// Finishes the black card that CardWasPlayed left open: it colours the card, logs the play and
// passes the turn.
void CardGame::OnColorClick(const std::string& name) {
  const CardModel played = table.lastCardPlayed;
  if (played.Color != "black") {
    Log().Warning("Colour \"" + name + "\" chosen with no wild card to colour");
    return;
  }
  const std::optional<CardModel> face = table.ChooseColor(name);
  // An unknown colour returns before the popup is hidden, so the player can choose again.
  if (!face) {
    Log().Warning("\"" + name + "\" is no colour a wild card can take");
    return;
  }
  const TableElements& elements = Elements();
  if (engine::Element* popup = elements.chooseColorPopup.Get()) popup->SetActive(false);
  if (engine::Element* active = elements.activeCard.Get()) {
    presentation_.ShowActiveCard(*face);
    active->SetAsLastSibling();
    const float tilt = Platform().Random().Range(-kMaxStackRotation, kMaxStackRotation);
    tween::Tweener::Of(Platform()).RotateZ(*active, tilt, kFaceTiltSeconds);
  }
  // Read before TriggerNextTurn moves the turn, so the effect lands on the right tile.
  const int slot = presentation_.GetNextTurnUserChatAnimation();
  room_.PlaySound(kLandingSound);
  if (face->Value == "draw4") ShowCardEffect("draw4", slot, kOwnDrawFourSound);
  if (table.IsLocalTurn()) {
    table.ignoreEffectsForThisTurn = false;
    // The id logged is that of the coloured face, not of the black card, so the choice travels
    // with the move.
    WriteMove(MoveAction::PLAY_CARD, face->Id, std::string(PlayCardInfos(face->Value)));
  }
  presentation_.UpdateCardPlayersCounter();
  TriggerNextTurn();
}

}  // namespace vesk
