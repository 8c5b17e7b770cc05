/*
 * Turns the moves of the card game into flights, pop-ups, marks and sounds on the room screen's
 * elements. ShowMove sends a played card to the pile or drawn cards to a seat's tile, and passes
 * the caller's `shown` along the chain of timers and tweens so that it runs once the picture has
 * caught up. The counters read shownCounts_, which ShowDeal fills and ShowMove and the arriving
 * cards then adjust. Input comes the other way: a hand card calls DropCard, which asks the session
 * and lends the element to FlyCardToPile through droppedCard_.
 */
#include "room_screen/card_presentation.h"

#include <algorithm>
#include <string>

#include "game/apply_move.h"
#include "game/card_catalogue.h"
#include "game/scoring.h"
#include "game/game_table.h"
#include "platform/engine/button.h"
#include "platform/engine/image.h"
#include "platform/engine/platform.h"
#include "platform/engine/scroll_view.h"
#include "platform/engine/text.h"
#include "platform/tween/tweener.h"
#include "room/room_session.h"
#include "room_screen/draggable_card.h"
#include "room_screen/hand_layout.h"
#include "video/video_tiles.h"

namespace vesk {

namespace {

using engine::Element;
using engine::Vec3;
using tween::Ease;

// The uniform scale that makes `card` as wide as `target`: a 90 wide target and a 150 wide card
// give 0.6. A card without a width yields 1, which avoids a division by zero.
float WidthRatio(const Element& target, const Element& card) {
  return card.size().x > 0 ? target.size().x / card.size().x : 1.0f;
}

// The sound constants are numbers handed to playSound_. Landing and points share number 9, so
// changing that entry of the list changes both.
constexpr int kRefusedSound = 5;
constexpr int kCardLeavesDeckSound = 1;
constexpr int kLandingSound = 9;
constexpr int kOpponentDrawFourSound = 3;
constexpr int kOwnDrawFourSound = 2;
constexpr int kPointsSound = 9;
constexpr float kFaceTiltSeconds = 0.01f;
constexpr double kStackDrawSeconds = 0.25;

// Accepts null, so callers can pass the result of a lookup straight in. An element without a label
// is left as it is.
void SetText(Element* element, const std::string& text) {
  if (element == nullptr) return;
  if (auto* label = element->GetComponentInChildren<engine::Text>()) label->text = text;
}

void SetActive(const engine::ElementRef& ref, bool active) {
  if (Element* element = ref.Get()) element->SetActive(active);
}

// The sound a card makes when it lands, and the effect it shows.
int LandingSound(const std::string& value) {
  if (value == "reverse") return 8;
  if (value == "draw2") return 3;
  // Zero is a real sound here: StartEffectAnimation stays silent only for negative numbers.
  if (value == "skip") return 0;
  return kLandingSound;
}

}  // namespace

// The session, tiles, elements and handDesignPosition are kept as references, so they must outlive
// this object and a temporary must not be passed for the position. The timers and tweens started
// below capture `this` as well.
CardPresentation::CardPresentation(engine::Platform& platform, RoomSession& session,
                                   const VideoTiles& tiles, const TableElements& elements,
                                   std::function<void(int)> playSound,
                                   const engine::Vec3& handDesignPosition)
    : platform_(platform),
      session_(session),
      tiles_(tiles),
      elements_(elements),
      playSound_(std::move(playSound)),
      handDesignPosition_(handDesignPosition) {}

// Runs as the cardWasPlayed callback of a hand card, and its result tells DraggableCard whether
// the card must go back to the hand. A card released off the table only makes the refused sound:
// the session isn't asked and no reason is shown.
bool CardPresentation::DropCard(const CardModel& model, Element& card, bool overTable) {
  if (!overTable) {
    playSound_(kRefusedSound);
    return false;
  }
  // Asked first: an accepted card ends what the local player may do.
  const std::string refusal = session_.PlayRefusal(model.Id);
  // While CardWasPlayed runs, FlyCardToPile can find the dropped element here and fly it instead
  // of making a second card. The raw pointer is cleared straight afterwards, because the element
  // may be gone later.
  droppedCard_ = &card;
  const bool played = session_.CardWasPlayed(model.Id);
  droppedCard_ = nullptr;
  if (!played) ShowRefusal(card, refusal);
  // A black card waits for its colour without its picture.
  if (played && IsBlackValue(model.Value)) card.Destroy();
  return played;
}

// The marking rule is installed by the first call that finds a layout without one.
// AddCardToPlayerHand calls this for each card it makes, so the rule is in place before the card
// lands.
HandLayout* CardPresentation::Hand() const {
  Element* content = elements_.contentOfPlayerCards.Get();
  auto* layout = content != nullptr ? content->GetComponent<HandLayout>() : nullptr;
  if (layout != nullptr && !layout->markOf) {
    // Only on the local player's turn: the others' turns show the hand plain.
    layout->markOf = [this](const Element& card) {
      // A card is plain if it has no DraggableCard, if it isn't the local turn, or if the player
      // has already acted. Otherwise the session's answer for its model raises or dims it.
      const auto* drag = card.GetComponent<DraggableCard>();
      if (drag == nullptr || !session_.IsLocalTurn() || session_.HasActedThisTurn()) {
        return HandCardMark::PLAIN;
      }
      return session_.MayPlay(drag->Model.Id) ? HandCardMark::RAISED : HandCardMark::DIMMED;
    };
  }
  return layout;
}

// The shake doesn't depend on the note: a refusal without a reason, or a screen without a
// "RefusalNote", still shakes the card.
void CardPresentation::ShowRefusal(Element& card, const std::string& reason) {
  if (HandLayout* hand = Hand()) hand->Shake(card);
  Element* scroll = elements_.HandScrollView();
  Element* note = scroll != nullptr ? scroll->Find("RefusalNote") : nullptr;
  if (note == nullptr || reason.empty()) return;
  SetText(note, reason);
  note->SetActive(true);
  note->SetAsLastSibling();
  // Each timer remembers its own number. With refusals at 0 s and 1 s, the first timer fires at
  // 1.5 s, finds the count at 2 instead of 1 and leaves the note; the second hides it at 2.5 s.
  const std::uint64_t shown = ++refusals_;
  engine::ElementRef noteRef = note;
  Platform().Timers().After(
      kRefusalSeconds,
      [this, shown, noteRef] {
        if (Element* showing = noteRef.Get(); showing != nullptr && shown == refusals_) {
          showing->SetActive(false);
        }
      },
      noteRef);
}

// Stands in for a flight that can't be shown, so that the callbacks waiting for its end still run,
// and with the same delay.
void CardPresentation::AfterFlight(float seconds, std::function<void()> action) {
  Platform().Timers().After(seconds, std::move(action), elements_.playingState);
}

// Returns null both when the table element is gone and when the template can't be made; only the
// second case is logged. Callers need a path without a card.
Element* CardPresentation::MakeTableCard(const char* resourcePath) {
  Element* table = elements_.playingState.Get();
  if (table == nullptr) return nullptr;
  const engine::InstantiateResult made = Platform().Instantiate(resourcePath, table, false);
  if (!made) Platform().Log().Error("Card game: " + made.error);
  return made.element;
}

// The card flies as a child of the table and becomes a child of the hand's content only on
// landing. Position and scale are tweened separately, and the completion hangs on the move.
void CardPresentation::AddCardToPlayerHand(const CardModel& model,
                                           std::function<void()> onAnimationCompleted,
                                           std::int32_t cardNumber) {
  playSound_(kCardLeavesDeckSound);
  Element* content = elements_.contentOfPlayerCards.Get();
  Element* card = content != nullptr ? MakeTableCard(kPlayerCardTemplate) : nullptr;
  // With nothing to fly, the completion runs at once, before this method returns, so a caller
  // waiting for the card isn't left hanging.
  if (card == nullptr) {
    if (onAnimationCompleted) onAnimationCompleted();
    return;
  }
  if (auto* image = card->GetComponent<engine::Image>()) image->sprite = model.Path;
  if (auto* drag = card->GetComponent<DraggableCard>()) {
    drag->Model = model;
    // The parent is set to the hand although the card isn't there yet. DraggableCard::InHand
    // compares the two, so the card ignores presses and drags until it lands.
    drag->ThisParent = content;
    drag->thisPage = elements_.self;
    drag->cardWasPlayed = [this](const CardModel& dropped, Element& element, bool overTable) {
      return DropCard(dropped, element, overTable);
    };
  }
  tween::Tweener& tweener = tween::Tweener::Of(Platform());
  // It leaves the pile as large as the pile and shrinks to a hand card.
  if (Element* deck = elements_.veskDeck.Get()) {
    const Vec3 from = deck->position();
    card->SetPosition({from.x, from.y, card->position().z});
    // The template's scale is read before the card is enlarged to the pile's width, since it is
    // the scale to shrink back to.
    const Vec3 scale = card->localScale();
    const float ratio = WidthRatio(*deck, *card);
    card->SetLocalScale({ratio, ratio, ratio});
    tweener.Scale(*card, scale, kFlightSeconds).SetEase(Ease::OutQuad);
  }

  // Its place once it has joined the hand; the layout takes it from there.
  const auto place = static_cast<std::size_t>(
      cardNumber >= 0 ? cardNumber : static_cast<std::int32_t>(content->ChildCount()));
  // A negative cardNumber means the next free place, the number of children now in the hand. The
  // slot is worked out for a hand that ends with this card: place 6 is asked for among 7 cards.
  HandLayout* hand = Hand();
  const Vec3 slot = hand != nullptr ? hand->SlotOf(place, place + 1, card->size().x) : Vec3{};
  // The slot is in the content's space but the card still hangs under the table, so the point goes
  // through world space into the space MoveLocal works in. Without a layout the card heads for the
  // content's origin.
  const Vec3 target = card->parent()->InverseTransformPoint(content->TransformPoint(slot));
  tweener.RotateZ(*card, 0, kFlightSeconds).SetEase(Ease::OutQuad);
  engine::ElementRef cardRef = card;
  engine::ElementRef contentRef = content;
  tweener.MoveLocal(*card, {target.x, target.y, card->localPosition().z}, kFlightSeconds)
      .SetEase(Ease::OutQuad)
      .SetOnComplete([this, cardRef, contentRef, done = std::move(onAnimationCompleted)] {
        Element* hand = contentRef.Get();
        // Card and hand are looked up again because either may have gone during the flight. The
        // completion below runs in both cases.
        if (Element* arrived = cardRef.Get(); arrived != nullptr && hand != nullptr) {
          arrived->SetParent(hand, true);
        }
        // Scrolls from wherever the hand stands to its far end, normalized position 1.
        if (Element* scrollElement = elements_.HandScrollView()) {
          if (auto* scroll = scrollElement->GetComponent<engine::ScrollView>()) {
            tween::Tweener::Of(Platform())
                .Value(*scrollElement, scroll->horizontalNormalizedPosition(), 1,
                       kHandScrollSeconds,
                       [scroll](float value) { scroll->SetHorizontalNormalizedPosition(value); });
          }
        }
        if (done) done();
      });
}

// Brings the highlights, the turn marker and the heights of hand and tiles in line with the
// session's current turn. It sets states and fixed targets rather than toggling, so repeated calls
// are harmless.
void CardPresentation::UpdatePlayerTurnVisual() {
  const GameTable& table = session_.Table();
  for (std::size_t seat = 0; seat < table.usersOrder.size(); ++seat) {
    const int tile = tiles_.TileIndexOf(table.usersOrder[seat].AgoraId);
    // A seat without a video tile has no highlight to set.
    if (tile < 0) continue;
    if (Element* highlight = tiles_._chatViews[tile]->GetChild(2)) {
      highlight->SetActive(static_cast<int>(seat) == session_.CurrentTurn());
    }
  }
  const bool localTurn = session_.IsLocalTurn();
  if (Element* marker = elements_.playerTurnImage.Get()) marker->SetActive(localTurn);
  if (Element* frame = elements_.playerIcon.Get()) {
    if (auto* image = frame->GetComponent<engine::Image>()) image->SetEnabled(localTurn);
  }

  tween::Tweener& tweener = tween::Tweener::Of(Platform());
  // The hand rises on the local turn and the two lower tiles' data make room.
  for (std::size_t i = 2; i < 4 && i < tiles_._chatViewsGameData.size(); ++i) {
    Element* data = tiles_._chatViewsGameData[i];
    if (data == nullptr || i >= tiles_.cardsUIInitialPosition.size()) continue;
    // Targets are taken from the design position, never from the current one, so a move cut short
    // by the next turn can't add up to a drift. A tile's data designed at y 300 goes to 200 on the
    // local turn and back to 300 after it.
    const float designY = tiles_.cardsUIInitialPosition[i].y;
    tweener.Cancel(*data);
    tweener.MoveLocalY(*data, localTurn ? designY - kTurnLift : designY, kTurnMarkSeconds)
        .SetEase(Ease::OutQuad);
  }
  if (Element* hand = elements_.HandContainer()) {
    // For the hand the design position is the raised one: designed at y 0, it rests at -100 while
    // others play.
    const float designY = handDesignPosition_.y;
    tweener.Cancel(*hand);
    tweener.MoveLocalY(*hand, localTurn ? designY : designY - kTurnLift, kTurnMarkSeconds);
  }
}

void CardPresentation::UpdateCardPlayersCounter() {
  const GameTable& table = session_.Table();
  for (std::size_t seat = 0; seat < table.usersOrder.size(); ++seat) {
    const int tile = tiles_.TileIndexOf(table.usersOrder[seat].AgoraId);
    if (tile < 0 || tile >= static_cast<int>(tiles_._chatViewsGameData.size())) continue;
    Element* data = tiles_._chatViewsGameData[tile];
    // Relies on the order of children in the tile's game data: child 1 is the counter and child 0,
    // used by SeatCardIcon, the pile icon.
    Element* count = data != nullptr ? data->GetChild(1) : nullptr;
    auto* text = count != nullptr ? count->GetComponent<engine::Text>() : nullptr;
    if (text == nullptr) continue;
    // Before ShowDeal has filled shownCounts_, the table's own count is shown.
    text->text = std::to_string(seat < shownCounts_.size() ? shownCounts_[seat]
                                                           : table.SeatCardCount(seat));
  }
}

// Slot 4 is reserved for the local seat. TileIndexOf is negative for a player without a tile,
// which the max turns into slot 0.
int CardPresentation::EffectSlot(int seat) const {
  if (seat == session_.LocalSeat()) return 4;
  const GamePlayer* player = session_.Table().Seat(seat);
  return player != nullptr ? std::max(0, tiles_.TileIndexOf(player->AgoraId)) : 0;
}

Element* CardPresentation::ChatAnimation(int slot) const {
  if (slot < 0 || slot >= static_cast<int>(tiles_._chatAnimations.size())) return nullptr;
  return tiles_._chatAnimations[slot];
}

// Shows the one child with the given name and hides its siblings. A draw effect is labelled with
// the whole stack waiting to be drawn, so a second draw2 on top of a first reads "+4".
void CardPresentation::PrepareEffectAnimation(Element& effect, std::string_view name) const {
  for (const auto& child : effect.children()) {
    const bool shown = child->name() == name;
    child->SetActive(shown);
    if (shown && (name == "draw2" || name == "draw4")) {
      SetText(child.get(), "+" + std::to_string(session_.Table().cardsToDrawStack));
    }
  }
}

// The effect waits 0.25 s, grows for 0.25 s, plays its sound at 0.5 s, holds for 0.75 s and
// shrinks for 0.25 s, which makes 1.5 s.
void CardPresentation::StartEffectAnimation(Element& effect, int soundToPlay,
                                            std::function<void()> onComplete) {
  tween::Tweener& tweener = tween::Tweener::Of(Platform());
  // Ends an earlier run on the same element, whose tweens would otherwise pull at the same scale.
  tweener.Cancel(effect);
  effect.SetActive(true);
  const float z = effect.localScale().z;
  effect.SetLocalScale({0.01f, 0.01f, z});
  engine::ElementRef ref = &effect;
  tweener.Scale(effect, {1, 1, z}, 0.25f)
      .SetDelay(0.25f)
      .SetEase(Ease::OutBounce)
      .SetOnComplete([this, ref, z, soundToPlay, onComplete = std::move(onComplete)]() mutable {
        Element* grown = ref.Get();
        if (grown == nullptr) return;
        if (soundToPlay >= 0) playSound_(soundToPlay);
        // The completion is moved on into the second tween, which the outer lambda can do only
        // because it is mutable.
        tween::Tweener::Of(Platform())
            .Scale(*grown, {0.01f, 0.01f, z}, 0.25f)
            .SetDelay(0.75f)
            .SetOnComplete([ref, z, onComplete = std::move(onComplete)] {
              if (Element* shrunk = ref.Get()) {
                // Full size is restored before hiding, so whoever next activates the element
                // without this animation doesn't find it tiny.
                shrunk->SetLocalScale({1, 1, z});
                shrunk->SetActive(false);
              }
              if (onComplete) onComplete();
            });
      });
}

void CardPresentation::ShowDeal(const CardModel& firstCard) {
  const GameTable& table = session_.Table();
  // Starts the shown counts afresh, indexed by seat in the order of usersOrder; ShowMove and
  // ShowOpponentDraws rely on that index.
  shownCounts_.clear();
  for (std::size_t seat = 0; seat < table.usersOrder.size(); ++seat) {
    shownCounts_.push_back(table.SeatCardCount(seat));
    const int tile = tiles_.TileIndexOf(table.usersOrder[seat].AgoraId);
    if (tile >= 0 && tile < static_cast<int>(tiles_._chatViewsGameData.size()) &&
        tiles_._chatViewsGameData[tile] != nullptr) {
      tiles_._chatViewsGameData[tile]->SetActive(true);
    }
  }
  ShowActiveCard(firstCard);
}

// Each action hands `shown` to one path only. For a skipped turn or the game's start it runs
// before this method returns; otherwise it runs after the flights.
void CardPresentation::ShowMove(const MoveOutcome& outcome, std::function<void()> shown) {
  const GameTable& table = session_.Table();
  const auto seat = static_cast<std::size_t>(outcome.seat);
  // If the table already gives a seat 9 cards of which 2 were just drawn, 7 is stored here, and
  // the arriving cards bring it to 8 and 9.
  if (seat < shownCounts_.size()) {
    // Drawn cards count once they have arrived.
    shownCounts_[seat] =
        table.SeatCardCount(seat) - static_cast<std::int32_t>(outcome.cardsDrawn.size());
  }
  switch (outcome.action) {
    case MoveAction::PLAY_CARD:
      // A played card leaves the counter as it takes off, not when it lands.
      UpdateCardPlayersCounter();
      if (Element* active = elements_.activeCard.Get()) {
        if (auto* image = active->GetComponent<engine::Image>()) image->SetEnabled(true);
      }
      if (table.Card(outcome.cardPlayed).Value == "reverse") MirrorTurnRing(table.turnIncreaser);
      FlyCardToPile(outcome, std::move(shown));
      return;
    case MoveAction::DRAW1:
    case MoveAction::DRAW_CARDS_AND_SKIP_TURN:
    case MoveAction::DRAW2_AND_SKIP_TURN:
    case MoveAction::DRAW4_AND_SKIP_TURN:
      ShowOpponentDraws(outcome, std::move(shown));
      return;
    case MoveAction::SKIPPED_TURN:
    case MoveAction::START_GAME:
      UpdateCardPlayersCounter();
      shown();
      return;
  }
}

// Flies the element in droppedCard_ when the local player's drop is being decided, and otherwise a
// new card from the seat's tile. All paths end in the same onLanding.
void CardPresentation::FlyCardToPile(const MoveOutcome& outcome, std::function<void()> landed) {
  const GameTable& table = session_.Table();
  const CardModel& card = table.Card(outcome.cardPlayed);
  const bool local = outcome.seat == session_.LocalSeat();
  const int slot = EffectSlot(outcome.nextSeat);
  // A draw-four's face, seen from the other devices, laughs at the next player.
  const int sound = !local && card.Value == "draw4" ? kOpponentDrawFourSound
                                                    : LandingSound(card.Value);
  // The value is copied because the lambda runs after the flight, when the reference into the
  // table may no longer hold. A draw2 plays sound 9 on landing and sound 3 when its effect has
  // grown.
  auto onLanding = [this, value = card.Value, slot, sound, landed = std::move(landed)] {
    ShowCardEffect(value, slot, sound);
    playSound_(kLandingSound);
    landed();
  };
  if (local && droppedCard_ != nullptr) {
    Element& dropped = *droppedCard_;
    // A press or drag may have left a scale tween running, which would fight the one that fits the
    // card to the pile.
    tween::Tweener::Of(Platform()).Cancel(dropped);
    if (Element* playing = elements_.playingState.Get()) dropped.SetParent(playing, true);
    // Without the component the card on the pile no longer reacts to the pointer.
    if (auto* drag = dropped.GetComponent<DraggableCard>()) dropped.RemoveComponent(drag);
    FlyOntoPile(dropped, std::move(onLanding));
    return;
  }
  Element* flying = MakeTableCard(kNormalCardTemplate);
  if (flying == nullptr) {
    AfterFlight(kFlightSeconds, std::move(onLanding));
    return;
  }
  if (auto* image = flying->GetComponent<engine::Image>()) image->sprite = card.Path;
  flying->SetPosition(SeatCardPoint(table.usersOrder[outcome.seat]));
  FlyOntoPile(*flying, std::move(onLanding));
}

// Cards leave at 0, 0.25, 0.5 s and so on, and each flies for 0.52 s, so three cards take 1.02 s
// in all. Equal flight times mean that the last to leave is the last to arrive.
void CardPresentation::ShowOpponentDraws(const MoveOutcome& outcome,
                                         std::function<void()> shown) {
  const std::size_t count = outcome.cardsDrawn.size();
  if (count == 0) {
    // Nothing was left to draw: the move is over at once.
    shown();
    return;
  }
  // A copy, since the timers use it after this method has returned and the table may have changed
  // by then.
  const GamePlayer seat = session_.Table().usersOrder[outcome.seat];
  const auto index = static_cast<std::size_t>(outcome.seat);
  // Shared by the timers of all the cards, though only the last card's arrival calls it.
  auto done = std::make_shared<std::function<void()>>(std::move(shown));
  for (std::size_t i = 0; i < count; ++i) {
    const bool last = i + 1 == count;
    platform_.Timers().After(
        kStackDrawSeconds * static_cast<double>(i),
        [this, seat, index, last, done] {
          playSound_(kCardLeavesDeckSound);
          FlyOpponentDraw(seat, [this, index, last, done] {
            if (index < shownCounts_.size()) ++shownCounts_[index];
            UpdateCardPlayersCounter();
            if (last) (*done)();
          });
        },
        elements_.playingState);
  }
}

// The pile's own element takes the chosen face here, so no card flies and there is no callback to
// wait for.
void CardPresentation::ShowChosenColour(const MoveOutcome& outcome) {
  const CardModel& face = session_.Table().Card(outcome.cardPlayed);
  if (Element* active = elements_.activeCard.Get()) {
    ShowActiveCard(face);
    active->SetAsLastSibling();
    const float tilt = Platform().Random().Range(-kMaxStackRotation, kMaxStackRotation);
    tween::Tweener::Of(Platform()).RotateZ(*active, tilt, kFaceTiltSeconds);
  }
  playSound_(kLandingSound);
  if (face.Value == "draw4") ShowCardEffect("draw4", EffectSlot(outcome.nextSeat), kOwnDrawFourSound);
}

// A reverse has one element of its own and ignores the slot. Values other than reverse, draw2,
// draw4 and skip show nothing, and their `sound` goes unused.
void CardPresentation::ShowCardEffect(const std::string& value, int effectSlot, int sound) {
  if (value == "reverse") {
    if (Element* reverse = elements_.reverseAnimation.Get()) {
      reverse->SetAsLastSibling();
      StartEffectAnimation(*reverse, sound, nullptr);
    }
    return;
  }
  if (value != "draw2" && value != "skip" && value != "draw4") return;
  if (Element* effect = ChatAnimation(effectSlot)) {
    PrepareEffectAnimation(*effect, value);
    StartEffectAnimation(*effect, sound, nullptr);
  }
}

void CardPresentation::ShowActiveCard(const CardModel& model) {
  Element* active = elements_.activeCard.Get();
  if (active == nullptr) return;
  active->SetActive(true);
  if (auto* image = active->GetComponent<engine::Image>()) {
    image->SetEnabled(true);
    image->sprite = model.Path;
  }
}

void CardPresentation::SetDeckInteractable(bool interactable) {
  if (Element* deck = elements_.veskDeck.Get()) {
    if (auto* button = deck->GetComponent<engine::Button>()) button->interactable = interactable;
  }
}

// Picks the popup's description without opening it, so it belongs before ShowAnswerPopup. A value
// other than draw2 or draw4 hides both descriptions.
void CardPresentation::PrepareAnswerPopup(const std::string& value) {
  SetActive(elements_.answerWith4Or2Description2, value == "draw2");
  SetActive(elements_.answerWith4Or2Description4, value == "draw4");
}

void CardPresentation::ShowAnswerPopup() {
  SetActive(elements_.answerWith4Or2Popup, true);
}

void CardPresentation::ShowColourChoice(bool shown) {
  SetActive(elements_.chooseColorPopup, shown);
}

void CardPresentation::SetWinText(const std::string& text) {
  SetText(elements_.winText.Get(), text);
}

// The total starts at 0 here; later values come through SetPointsText.
void CardPresentation::ShowPointsCount() {
  SetActive(elements_.winState, false);
  SetActive(elements_.pointsState, true);
  SetPointsText(0);
}

void CardPresentation::SetPointsText(std::int32_t total) {
  SetText(elements_.pointsText.Get(), PointsGainText(total));
}

// Borrows the seat's effect pop-up: the label of its draw2 child carries the points instead of a
// card count. PrepareEffectAnimation writes that label again before the next draw effect.
void CardPresentation::ShowSeatPoints(int seat, std::int32_t points, std::function<void()> shown) {
  Element* effect = ChatAnimation(EffectSlot(seat));
  // A seat without an effect element must still report back, or a caller counting seat by seat
  // would stop here.
  if (effect == nullptr) {
    shown();
    return;
  }
  effect->SetActive(true);
  for (const auto& child : effect->children()) {
    if (child->name() == "draw2") {
      child->SetActive(true);
      SetText(child.get(), PointsGainText(points));
    } else if (child->name() == "draw4" || child->name() == "skip") {
      child->SetActive(false);
    }
  }
  StartEffectAnimation(*effect, kPointsSound, std::move(shown));
}

// The value is used directly as the x scale, so -1 mirrors the ring and 1 restores it.
void CardPresentation::MirrorTurnRing(int turnIncreaser) {
  if (Element* ring = elements_.turnCircle.Get()) {
    ring->SetLocalScale({static_cast<float>(turnIncreaser), 1, 1});
  }
}

Element* CardPresentation::SeatCardIcon(const GamePlayer& seat) const {
  const int tile = tiles_.TileIndexOf(seat.AgoraId);
  if (tile < 0 || tile >= static_cast<int>(tiles_._chatViewsGameData.size())) return nullptr;
  Element* data = tiles_._chatViewsGameData[tile];
  return data != nullptr ? data->GetChild(0) : nullptr;
}

// The fallback is a local point half the table's height up, y 500 for a height of 1000, turned
// into world space like the icon's position.
Vec3 CardPresentation::SeatCardPoint(const GamePlayer& seat) const {
  if (const Element* icon = SeatCardIcon(seat)) return icon->position();
  const Element* table = elements_.playingState.Get();
  return table != nullptr ? table->TransformPoint({0, table->size().y / 2, 0}) : Vec3{};
}

// The three tweens last equally long and only the scale carries `landed`, so it runs once. The
// card isn't removed afterwards and stays on the pile.
void CardPresentation::FlyOntoPile(Element& card, std::function<void()> landed) {
  Element* active = elements_.activeCard.Get();
  if (active == nullptr) {
    AfterFlight(kFlightSeconds, std::move(landed));
    return;
  }
  tween::Tweener& tweener = tween::Tweener::Of(Platform());
  const float ratio = WidthRatio(*active, card);
  const float tilt = Platform().Random().Range(-kMaxStackRotation, kMaxStackRotation);
  tweener.Move(card, active->position(), kFlightSeconds).SetEase(Ease::OutQuad);
  tweener.RotateZ(card, tilt, kFlightSeconds).SetEase(Ease::OutQuad);
  tweener.Scale(card, {ratio, ratio, ratio}, kFlightSeconds)
      .SetEase(Ease::OutQuad)
      .SetOnComplete(std::move(landed));
}

// The card starts at the deck with the active card's width and shrinks towards the tile's icon.
void CardPresentation::FlyOpponentDraw(const GamePlayer& seat, std::function<void()> onFinalized) {
  Element* card = MakeTableCard(kNormalCardTemplate);
  if (card == nullptr) {
    AfterFlight(kDrawFlightSeconds, std::move(onFinalized));
    return;
  }
  // The template shows the card's back.
  if (const Element* active = elements_.activeCard.Get()) {
    const float ratio = WidthRatio(*active, *card);
    card->SetLocalScale({ratio, ratio, ratio});
  }
  if (const Element* deck = elements_.veskDeck.Get()) card->SetPosition(deck->position());
  const Element* icon = SeatCardIcon(seat);
  // Without an icon to measure, the card shrinks to half the scale it has just been given, for
  // example from 0.8 to 0.4.
  const float ratio = icon != nullptr ? WidthRatio(*icon, *card) : card->localScale().x / 2;
  tween::Tweener& tweener = tween::Tweener::Of(Platform());
  tweener.RotateZ(*card, 0, kFlightSeconds).SetEase(Ease::OutQuad);
  tweener.Scale(*card, {ratio, ratio, ratio}, kFlightSeconds).SetEase(Ease::OutQuad);
  engine::ElementRef ref = card;
  // The move outlasts the turn and the scale by 0.02 s, so the end of the flight hangs on it.
  tweener.Move(*card, SeatCardPoint(seat), kDrawFlightSeconds)
      .SetEase(Ease::OutQuad)
      .SetOnComplete([ref, onFinalized = std::move(onFinalized)] {
        // The counter goes up first and the card vanishes after it. The reference is checked again
        // because the card may already be gone.
        if (onFinalized) onFinalized();
        if (Element* arrived = ref.Get()) arrived->Destroy();
      });
}

}  // namespace vesk
