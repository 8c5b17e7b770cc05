#include "room_screen/card_presentation.h"

#include <string>

#include "game/card_catalogue.h"
#include "game/game_table.h"
#include "platform/engine/button.h"
#include "platform/engine/image.h"
#include "platform/engine/platform.h"
#include "platform/engine/scroll_view.h"
#include "platform/engine/text.h"
#include "platform/tween/tweener.h"
#include "room_screen/card_game_room.h"

namespace vesk {

namespace {

using engine::Element;
using engine::Vec3;
using tween::Ease;

float WidthRatio(const Element& target, const Element& card) {
  return card.size().x > 0 ? target.size().x / card.size().x : 1.0f;
}

void SetText(Element* element, const std::string& text) {
  if (element == nullptr) return;
  if (auto* label = element->GetComponentInChildren<engine::Text>()) label->text = text;
}

}  // namespace

CardPresentation::CardPresentation(CardGameRoom& room, const GameTable& table,
                                   const TableElements& elements,
                                   CardWasPlayedHandler cardWasPlayed)
    : room_(room), table_(table), elements_(elements), cardWasPlayed_(std::move(cardWasPlayed)) {}

engine::Platform& CardPresentation::Platform() const {
  return room_.Platform();
}

void CardPresentation::AfterFlight(float seconds, std::function<void()> action) {
  Platform().Timers().After(seconds, std::move(action), elements_.playingState);
}

Element* CardPresentation::MakeTableCard(const char* resourcePath) {
  Element* table = elements_.playingState.Get();
  if (table == nullptr) return nullptr;
  const engine::InstantiateResult made = Platform().Instantiate(resourcePath, table, false);
  if (!made) Platform().Log().Error("Card game: " + made.error);
  return made.element;
}

void CardPresentation::AddCardToPlayerHand(const CardModel& model,
                                           std::function<void()> onAnimationCompleted,
                                           int cardNumber) {
  room_.PlaySound(1);
  Element* content = elements_.contentOfPlayerCards.Get();
  Element* card = content != nullptr ? MakeTableCard(kPlayerCardTemplate) : nullptr;
  if (card == nullptr) {
    if (onAnimationCompleted) onAnimationCompleted();
    return;
  }
  if (auto* image = card->GetComponent<engine::Image>()) image->sprite = model.Path;
  if (auto* drag = card->GetComponent<DraggableCard>()) {
    drag->Model = model;
    drag->ThisParent = content;
    drag->thisPage = elements_.self;
    drag->cardWasPlayed = cardWasPlayed_;
  }
  tween::Tweener& tweener = tween::Tweener::Of(Platform());
  // It leaves the pile as large as the pile and shrinks to a hand card.
  if (Element* deck = elements_.veskDeck.Get()) {
    const Vec3 from = deck->position();
    card->SetPosition({from.x, from.y, card->position().z});
    const Vec3 scale = card->localScale();
    const float ratio = WidthRatio(*deck, *card);
    card->SetLocalScale({ratio, ratio, ratio});
    tweener.Scale(*card, scale, kFlightSeconds).SetEase(Ease::OutQuad);
  }

  if (cardNumber < 0) {
    const GamePlayer* local = table_.LocalPlayer();
    cardNumber = local != nullptr ? static_cast<int>(local->CardsData.size()) : 0;
  }
  const float x = cardNumber >= 1
                      ? kHandCardStep * static_cast<float>(cardNumber - 1) - kHandCardStep
                      : -kHandCardStep;
  const Vec3 target =
      card->parent()->InverseTransformPoint(content->TransformPoint({x, kHandCardY, 0}));
  tweener.RotateZ(*card, 0, kFlightSeconds).SetEase(Ease::OutQuad);
  engine::ElementRef cardRef = card;
  engine::ElementRef contentRef = content;
  tweener.MoveLocal(*card, {target.x, target.y, card->localPosition().z}, kFlightSeconds)
      .SetEase(Ease::OutQuad)
      .SetOnComplete([this, cardRef, contentRef, done = std::move(onAnimationCompleted)] {
        Element* hand = contentRef.Get();
        if (Element* arrived = cardRef.Get(); arrived != nullptr && hand != nullptr) {
          arrived->SetParent(hand, false);
        }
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

int CardPresentation::TileIndexOf(std::uint32_t uid) const {
  const std::string name = std::to_string(uid);
  const VideoTiles tiles = room_.Tiles();
  for (std::size_t i = 0; i < tiles.chatViews.size(); ++i) {
    const Element* cover =
        tiles.chatViews[i] != nullptr ? tiles.chatViews[i]->GetChild(1) : nullptr;
    if (cover != nullptr && cover->name() == name) return static_cast<int>(i);
  }
  return -1;
}

void CardPresentation::UpdatePlayerTurnVisual() {
  const VideoTiles tiles = room_.Tiles();
  for (std::size_t seat = 0; seat < table_.usersOrder.size(); ++seat) {
    const int tile = TileIndexOf(table_.usersOrder[seat].AgoraId);
    if (tile < 0) continue;
    if (Element* highlight = tiles.chatViews[tile]->GetChild(2)) {
      highlight->SetActive(static_cast<int>(seat) == table_.currentTurnIndex);
    }
  }
  const bool localTurn = table_.IsLocalTurn();
  if (Element* marker = elements_.playerTurnImage.Get()) marker->SetActive(localTurn);
  if (Element* frame = elements_.playerIcon.Get()) {
    if (auto* image = frame->GetComponent<engine::Image>()) image->SetEnabled(localTurn);
  }

  tween::Tweener& tweener = tween::Tweener::Of(Platform());
  // The hand rises on the local turn and the two lower tiles' data make room.
  for (std::size_t i = 2; i < 4 && i < tiles.chatViewsGameData.size(); ++i) {
    Element* data = tiles.chatViewsGameData[i];
    if (data == nullptr || i >= tiles.cardsUIInitialPosition.size()) continue;
    const float designY = tiles.cardsUIInitialPosition[i].y;
    tweener.Cancel(*data);
    tweener.MoveLocalY(*data, localTurn ? designY - kTurnLift : designY, kTurnMarkSeconds)
        .SetEase(Ease::OutQuad);
  }
  if (Element* hand = elements_.HandContainer()) {
    const float designY = room_.PlayerCardsInitialPosition().y;
    tweener.Cancel(*hand);
    tweener.MoveLocalY(*hand, localTurn ? designY : designY - kTurnLift, kTurnMarkSeconds);
  }
}

void CardPresentation::UpdateCardPlayersCounter() {
  const VideoTiles tiles = room_.Tiles();
  for (const GamePlayer& seat : table_.usersOrder) {
    const int tile = TileIndexOf(seat.AgoraId);
    if (tile < 0 || tile >= static_cast<int>(tiles.chatViewsGameData.size())) continue;
    Element* data = tiles.chatViewsGameData[tile];
    if (data == nullptr) continue;
    if (Element* count = data->GetChild(1)) {
      if (auto* text = count->GetComponent<engine::Text>())
        text->text = std::to_string(seat.CardCount);
    }
  }
}

int CardPresentation::GetNextTurnUserChatAnimation() const {
  if (table_.usersOrder.empty()) return 0;
  const int next =
      NextTurnIndex(table_.currentTurnIndex, table_.turnIncreaser, table_.usersOrder.size());
  if (next == table_.localPlayerIndex) return 4;
  return std::max(0, TileIndexOf(table_.usersOrder[next].AgoraId));
}

Element* CardPresentation::ChatAnimation(int slot) const {
  const VideoTiles tiles = room_.Tiles();
  if (slot < 0 || slot >= static_cast<int>(tiles.chatAnimations.size())) return nullptr;
  return tiles.chatAnimations[slot];
}

void CardPresentation::PrepareEffectAnimation(Element& effect, std::string_view name) const {
  for (const auto& child : effect.children()) {
    const bool shown = child->name() == name;
    child->SetActive(shown);
    if (shown && (name == "draw2" || name == "draw4")) {
      SetText(child.get(), "+" + std::to_string(table_.cardsToDrawStack));
    }
  }
}

void CardPresentation::StartEffectAnimation(Element& effect, int soundToPlay,
                                            std::function<void()> onComplete) {
  tween::Tweener& tweener = tween::Tweener::Of(Platform());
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
        if (soundToPlay >= 0) room_.PlaySound(soundToPlay);
        tween::Tweener::Of(Platform())
            .Scale(*grown, {0.01f, 0.01f, z}, 0.25f)
            .SetDelay(0.75f)
            .SetOnComplete([ref, z, onComplete = std::move(onComplete)] {
              if (Element* shrunk = ref.Get()) {
                shrunk->SetLocalScale({1, 1, z});
                shrunk->SetActive(false);
              }
              if (onComplete) onComplete();
            });
      });
}

void CardPresentation::ShowDeal(const CardModel& firstCard) {
  const VideoTiles tiles = room_.Tiles();
  for (const GamePlayer& seat : table_.usersOrder) {
    const int tile = TileIndexOf(seat.AgoraId);
    if (tile >= 0 && tile < static_cast<int>(tiles.chatViewsGameData.size()) &&
        tiles.chatViewsGameData[tile] != nullptr) {
      tiles.chatViewsGameData[tile]->SetActive(true);
    }
  }
  ShowActiveCard(firstCard);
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

void CardPresentation::MirrorTurnRing(int turnIncreaser) {
  if (Element* ring = elements_.turnCircle.Get()) {
    ring->SetLocalScale({static_cast<float>(turnIncreaser), 1, 1});
  }
}

Element* CardPresentation::SeatCardIcon(const GamePlayer& seat) const {
  const int tile = TileIndexOf(seat.AgoraId);
  if (tile < 0) return nullptr;
  const VideoTiles tiles = room_.Tiles();
  if (tile >= static_cast<int>(tiles.chatViewsGameData.size())) return nullptr;
  Element* data = tiles.chatViewsGameData[tile];
  return data != nullptr ? data->GetChild(0) : nullptr;
}

Vec3 CardPresentation::SeatCardPoint(const GamePlayer& seat) const {
  if (const Element* icon = SeatCardIcon(seat)) return icon->position();
  const Element* table = elements_.playingState.Get();
  return table != nullptr ? table->TransformPoint({0, table->size().y / 2, 0}) : Vec3{};
}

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

void CardPresentation::FlyLocalCardToPile(Element& card, std::function<void()> landed) {
  tween::Tweener::Of(Platform()).Cancel(card);
  if (Element* table = elements_.playingState.Get()) card.SetParent(table, true);
  if (auto* drag = card.GetComponent<DraggableCard>()) card.RemoveComponent(drag);
  FlyOntoPile(card, std::move(landed));
}

void CardPresentation::FlyOpponentCardToPile(const GamePlayer& seat, const CardModel& face,
                                             std::function<void()> landed) {
  Element* card = MakeTableCard(kNormalCardTemplate);
  if (card == nullptr) {
    AfterFlight(kFlightSeconds, std::move(landed));
    return;
  }
  if (auto* image = card->GetComponent<engine::Image>()) image->sprite = face.Path;
  card->SetPosition(SeatCardPoint(seat));
  FlyOntoPile(*card, std::move(landed));
}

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
  const float ratio = icon != nullptr ? WidthRatio(*icon, *card) : card->localScale().x / 2;
  tween::Tweener& tweener = tween::Tweener::Of(Platform());
  tweener.RotateZ(*card, 0, kFlightSeconds).SetEase(Ease::OutQuad);
  tweener.Scale(*card, {ratio, ratio, ratio}, kFlightSeconds).SetEase(Ease::OutQuad);
  engine::ElementRef ref = card;
  tweener.Move(*card, SeatCardPoint(seat), kDrawFlightSeconds)
      .SetEase(Ease::OutQuad)
      .SetOnComplete([ref, onFinalized = std::move(onFinalized)] {
        if (onFinalized) onFinalized();
        if (Element* arrived = ref.Get()) arrived->Destroy();
      });
}

}  // namespace vesk
