#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/card_model.h"
#include "game/game_player.h"
#include "platform/engine/element.h"
#include "platform/engine/math.h"
#include "room/room_view.h"
#include "room_screen/table_elements.h"

namespace vesk {

namespace engine {
class Platform;
}
class HandLayout;
class RoomSession;
class VideoTiles;

// Shows the card game on the room screen: cards flying into the hand and
// across the table, turn marks, card counters, the effect pop-ups and the
// points count. It reads the session's table and never changes it; the
// table is ahead of what is shown while a move is being shown, so the card
// counters follow the moves' outcomes as their cards arrive.
class CardPresentation final : public TableView {
 public:
  // Flights onto the pile and into the hand.
  static constexpr float kFlightSeconds = 0.5f;
  // An opponent's drawn card flies a little longer.
  static constexpr float kDrawFlightSeconds = 0.52f;
  static constexpr float kHandScrollSeconds = 0.75f;
  static constexpr float kTurnMarkSeconds = 0.25f;
  // How long the reason of a refused card shows over the hand.
  static constexpr double kRefusalSeconds = 1.5;
  // How far the hand and the lower tiles' game data move on the local turn.
  static constexpr float kTurnLift = 100;
  // A hand card's image, its model and where it belongs.
  static constexpr const char* kPlayerCardTemplate = "Prefabs/PlayerCard";
  static constexpr const char* kNormalCardTemplate = "Prefabs/NormalCard";

  // playSound plays a sound of the screen's list; handDesignPosition is the
  // hand container's design position.
  CardPresentation(engine::Platform& platform, RoomSession& session, const VideoTiles& tiles,
                   const TableElements& elements, std::function<void(int)> playSound,
                   const engine::Vec3& handDesignPosition);

  // --- TableView ---
  void ShowDeal(const CardModel& firstCard) override;
  void ShowMove(const MoveOutcome& outcome, std::function<void()> shown) override;
  void ShowChosenColour(const MoveOutcome& outcome) override;
  // A new hand card flies from the draw pile to place `cardNumber` of the
  // hand (where the hand's layout puts it) and joins it; onAnimationCompleted
  // runs as it joins.
  void AddCardToPlayerHand(const CardModel& model, std::function<void()> onAnimationCompleted,
                           std::int32_t cardNumber) override;
  void UpdatePlayerTurnVisual() override;
  void UpdateCardPlayersCounter() override;
  void SetDeckInteractable(bool interactable) override;
  void PrepareAnswerPopup(const std::string& value) override;
  void ShowAnswerPopup() override;
  void ShowColourChoice(bool shown) override;
  void SetWinText(const std::string& text) override;
  void ShowPointsCount() override;
  void ShowSeatPoints(int seat, std::int32_t points, std::function<void()> shown) override;
  void SetPointsText(std::int32_t total) override;

  // The effect slot of a seat: 4 for the local player, else that seat's tile
  // (0 when it has none).
  int EffectSlot(int seat) const;
  void PrepareEffectAnimation(engine::Element& effect, std::string_view name) const;
  // Pops `effect` up and down in 1.5 s, playing soundToPlay at its peak.
  void StartEffectAnimation(engine::Element& effect, int soundToPlay,
                            std::function<void()> onComplete);
  // The effect element of a slot; null when the screen has none there.
  engine::Element* ChatAnimation(int slot) const;

 private:
  engine::Platform& Platform() const { return platform_; }
  // The hand card a player is dropping (or clicked), while the session
  // decides on it.
  bool DropCard(const CardModel& model, engine::Element& card, bool overTable);
  // The hand's layout, marking the cards the local player may play.
  HandLayout* Hand() const;
  // A refused card shakes and the reason shows over the hand for a while.
  void ShowRefusal(engine::Element& card, const std::string& reason);
  // A new card of the table under "PlayingState", or null.
  engine::Element* MakeTableCard(const char* resourcePath);
  // Where an opponent's cards come from and go to: their tile's card-pile
  // icon, or the top edge of the table for a seat without a tile.
  engine::Vec3 SeatCardPoint(const GamePlayer& seat) const;
  engine::Element* SeatCardIcon(const GamePlayer& seat) const;
  void ShowActiveCard(const CardModel& model);
  // The ring turns the other way while play runs backwards.
  void MirrorTurnRing(int turnIncreaser);
  // The effect a landed card shows in a slot (the ring for a reverse).
  void ShowCardEffect(const std::string& value, int effectSlot, int sound);
  // A card of the table lands on the pile: the dropped hand card, or one
  // flying in from the seat's tile.
  void FlyCardToPile(const MoveOutcome& outcome, std::function<void()> landed);
  // Moves, turns and scales `card` onto the active card in 0.5 s.
  void FlyOntoPile(engine::Element& card, std::function<void()> landed);
  // Cards drawn by another seat fly to its tile, 0.25 s apart; `shown` runs
  // when the last has arrived.
  void ShowOpponentDraws(const MoveOutcome& outcome, std::function<void()> shown);
  // A face-down card flies from the pile to a seat's tile; onFinalized runs
  // when it arrives, then the card goes.
  void FlyOpponentDraw(const GamePlayer& seat, std::function<void()> onFinalized);
  // Runs `action` after a flight's time when there is nothing to fly.
  void AfterFlight(float seconds, std::function<void()> action);

  engine::Platform& platform_;
  RoomSession& session_;
  const VideoTiles& tiles_;
  const TableElements& elements_;
  std::function<void(int)> playSound_;
  const engine::Vec3& handDesignPosition_;
  // The hand card being dropped while the session decides on it.
  engine::Element* droppedCard_ = nullptr;
  // The card counts the tiles show: a drawn card counts once it has arrived.
  std::vector<std::int32_t> shownCounts_;
  // Counts the refusals shown, so that only the latest one's timer hides
  // the note.
  std::uint64_t refusals_ = 0;
};

}  // namespace vesk
