#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "game/card_model.h"
#include "game/game_player.h"
#include "platform/engine/element.h"
#include "room_screen/draggable_card.h"
#include "room_screen/table_elements.h"

namespace vesk {

class CardGameRoom;
struct GameTable;

// Shows the card game on the room screen: cards flying into the hand and
// across the table, turn marks, card counters and the effect pop-ups. It
// reads the table and never changes it.
class CardPresentation {
 public:
  // Flights onto the pile and into the hand.
  static constexpr float kFlightSeconds = 0.5f;
  // An opponent's drawn card flies a little longer.
  static constexpr float kDrawFlightSeconds = 0.52f;
  static constexpr float kHandScrollSeconds = 0.75f;
  static constexpr float kTurnMarkSeconds = 0.25f;
  // Hand cards stand this far apart; the first two both go to the left end.
  static constexpr float kHandCardStep = 170;
  static constexpr float kHandCardY = -150;
  // How far the hand and the lower tiles' game data move on the local turn.
  static constexpr float kTurnLift = 100;
  // A hand card's image, its model and where it belongs.
  static constexpr const char* kPlayerCardTemplate = "Prefabs/PlayerCard";
  static constexpr const char* kNormalCardTemplate = "Prefabs/NormalCard";

  CardPresentation(CardGameRoom& room, const GameTable& table, const TableElements& elements,
                   CardWasPlayedHandler cardWasPlayed);

  // A new hand card flies from the draw pile to place `cardNumber` of the hand
  // (negative: the hand's size) and joins the hand; onAnimationCompleted runs
  // as it joins.
  void AddCardToPlayerHand(const CardModel& model, std::function<void()> onAnimationCompleted,
                           int cardNumber);
  void UpdatePlayerTurnVisual();
  void UpdateCardPlayersCounter();
  // The effect slot of the seat that plays after the current one: 4 for the
  // local player, else that seat's tile (0 when it has none).
  int GetNextTurnUserChatAnimation() const;
  void PrepareEffectAnimation(engine::Element& effect, std::string_view name) const;
  // Pops `effect` up and down in 1.5 s, playing soundToPlay at its peak.
  void StartEffectAnimation(engine::Element& effect, int soundToPlay,
                            std::function<void()> onComplete);
  // The effect element of a slot; null when the screen has none there.
  engine::Element* ChatAnimation(int slot) const;

  // The game has been dealt: the seated players' tiles show their counters,
  // the active card shows the first card.
  void ShowDeal(const CardModel& firstCard);
  void ShowActiveCard(const CardModel& model);
  void SetDeckInteractable(bool interactable);
  // The ring turns the other way while play runs backwards.
  void MirrorTurnRing(int turnIncreaser);

  // The dragged hand card flies onto the pile; `landed` runs when it is there.
  void FlyLocalCardToPile(engine::Element& card, std::function<void()> landed);
  // An opponent's card (showing `face`) flies from their tile onto the pile.
  void FlyOpponentCardToPile(const GamePlayer& seat, const CardModel& face,
                             std::function<void()> landed);
  // A face-down card flies from the pile to an opponent's tile; onFinalized
  // runs when it arrives, then the card goes.
  void FlyOpponentDraw(const GamePlayer& seat, std::function<void()> onFinalized);

  // The tile showing this uid, or -1.
  int TileIndexOf(std::uint32_t uid) const;

 private:
  engine::Platform& Platform() const;
  // A new card of the table under "PlayingState", or null.
  engine::Element* MakeTableCard(const char* resourcePath);
  // Where an opponent's cards come from and go to: their tile's card-pile
  // icon, or the top edge of the table for a seat without a tile.
  engine::Vec3 SeatCardPoint(const GamePlayer& seat) const;
  engine::Element* SeatCardIcon(const GamePlayer& seat) const;
  // Moves, turns and scales `card` onto the active card in 0.5 s.
  void FlyOntoPile(engine::Element& card, std::function<void()> landed);
  // Runs `action` after a flight's time when there is nothing to fly.
  void AfterFlight(float seconds, std::function<void()> action);

  CardGameRoom& room_;
  const GameTable& table_;
  const TableElements& elements_;
  CardWasPlayedHandler cardWasPlayed_;
};

}  // namespace vesk
