#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vesk {

struct CardModel;
struct MoveOutcome;

// The room screen's navigation states.
enum class RoomScreenState : std::int32_t {
  WAITING = 0,
  PLAYING = 1,
  ENDING = 2,
  MESSAGE = 3,
};

// What a room session tells the screen that presents it (RoomView) and the
// table on it (TableView). The session decides what happens and when the
// game moves on; the screen shows it and says when an animation is over
// through the callbacks it is handed. Every call comes on the main thread and
// is harmless while the screen is closed.
class RoomView {
 public:
  virtual ~RoomView() = default;

  // The screen's template instance is live.
  virtual bool IsLive() const = 0;
  virtual RoomScreenState CurrentState() const = 0;
  // Stores the state and applies it.
  virtual void ChangeNavigationState(RoomScreenState state) = 0;
  // Who may start, from the room record.
  virtual void UpdateWaitingStateGame() = 0;
  // The room was closed under the player: back to the room selection.
  virtual void OnExitButtonClick() = 0;
  virtual void ShowHostChange(const std::string& text) = 0;
  virtual void ShowLeaderboardPopup() = 0;
  virtual void PopulateChatsVariables(std::int32_t numberOfPlayers) = 0;
  virtual void AdaptVideoStreamingToViews() = 0;
  // A sound of the screen's list by number; -1 plays nothing.
  virtual void PlaySound(std::int32_t soundNumber) = 0;
  // The start button and the options popup's close button.
  virtual void SetStartButtonsInteractable(bool interactable) = 0;
  // The line under the table saying what the last move did; empty clears it.
  virtual void ShowMoveCaption(const std::string& caption) = 0;
};

class TableView {
 public:
  virtual ~TableView() = default;

  // A new game has been dealt: the seated players' tiles show their counters
  // and the first card lies on the table.
  virtual void ShowDeal(const CardModel& firstCard) = 0;
  // A move has been applied to the table: shows it (a card flying onto the
  // pile from its player, cards drawn, a pass) and runs `shown` once it is
  // over. A card the local player dropped flies from where it was dropped.
  virtual void ShowMove(const MoveOutcome& outcome, std::function<void()> shown) = 0;
  // The local player's colour choice lies on the table (no flight).
  virtual void ShowChosenColour(const MoveOutcome& outcome) = 0;
  // A card drawn by the local player flies into place `cardNumber` of the
  // hand; onAnimationCompleted runs as it joins.
  virtual void AddCardToPlayerHand(const CardModel& model,
                                   std::function<void()> onAnimationCompleted,
                                   std::int32_t cardNumber) = 0;
  virtual void UpdatePlayerTurnVisual() = 0;
  virtual void UpdateCardPlayersCounter() = 0;
  virtual void SetDeckInteractable(bool interactable) = 0;
  // Which text of the answer-the-stack popup shows: "draw2" or "draw4".
  virtual void PrepareAnswerPopup(const std::string& value) = 0;
  virtual void ShowAnswerPopup() = 0;
  virtual void ShowColourChoice(bool shown) = 0;

  // --- the ending ---
  virtual void SetWinText(const std::string& text) = 0;
  // The winner's text goes and the points count shows, at "+0".
  virtual void ShowPointsCount() = 0;
  // The points left in seat `seat`'s hand pop up over its tile; `shown` runs
  // when that is over.
  virtual void ShowSeatPoints(int seat, std::int32_t points, std::function<void()> shown) = 0;
  virtual void SetPointsText(std::int32_t total) = 0;
};

}  // namespace vesk
