#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backend/records.h"
#include "game/card_catalogue.h"
#include "game/game_table.h"
#include "platform/async/task.h"
#include "platform/engine/event.h"
#include "room_screen/card_presentation.h"
#include "room_screen/table_elements.h"

namespace vesk {

namespace engine {
class Log;
class Platform;
}  // namespace engine
class CardGameRoom;

// The card game played on the room screen: the owner's start, the replay of
// the move log, the cards' effects, the local player's actions and the end of
// a game with its points count and leaderboard. The rules themselves live in
// GameTable, which the screen holds with the queue and the ending phase; this
// part times the rules to the animations, writes the local player's moves and
// shows everything through CardPresentation. The screen's frame starts the
// queued moves and times the ending phases. One per screen object, on the
// main thread.
//
// Decisions every device makes alike:
// - a logged move outside the vocabulary, a "PlayCard" naming a card that is
//   no coloured card or face or that its player does not hold, a "StartGame"
//   whose Infos GameTable refuses: logged and skipped, the table unchanged;
// - a move this device wrote itself is never replayed, however the
//   notifications interleave (the "SkippedTurn" of a "Draw1" pair excepted:
//   the writer's turn passes by replaying it);
// - a seat without a video tile still completes its moves: its cards fly
//   from and to the top edge of the table;
// - a draw from an empty pile draws nothing and the move goes on;
// - a device that is not seated watches: it never has the turn;
// - the local player takes one action per turn: once a card has been
//   accepted or the deck pressed, further drags and presses of that turn are
//   refused (the turn would otherwise write moves after it has passed);
// - the owner's start waits until the last game's moves have left the room
//   (the reset removes them last) and, once begun, until its own screen shows
//   the room playing (which clears the table), so that its first move is move
//   0 and its deal is not cleared under it.
class CardGame {
 public:
  static constexpr double kAutomaticDrawSeconds = 2;
  static constexpr double kDealCardSeconds = 0.1;
  static constexpr double kStackDrawSeconds = 0.25;
  static constexpr double kLeaderboardDelaySeconds = 2;
  static constexpr double kPointsStepSeconds = 0.01;
  // How long the owner's start waits for the room to be ready for it.
  static constexpr double kWaitSeconds = 10;

  CardGame(CardGameRoom& room, const std::vector<CardModel>& listOfCards,
           const PointTable& valueOfCards);
  ~CardGame();
  CardGame(const CardGame&) = delete;
  CardGame& operator=(const CardGame&) = delete;

  // The points count: the winner's prize so far and the seat being counted.
  std::int32_t totalFinalScoreForWinner = 0;
  int indexOfPlayerToShowTotalScore = 0;

  // --- the screen's states (called as the room screen applies them) ---
  // PLAYING: whatever an earlier game left pending is dropped.
  void EnterPlaying();
  // WAITING: as PLAYING; the next game's moves count from 0 again.
  void EnterWaiting();

  // --- the owner's start and the replay ---
  // The owner's shuffle: the 108 deck ids, bottom card first. By default 108
  // draws with the device's generator; a party may stack the deck here.
  std::function<std::vector<std::int32_t>()> shuffleDeck;
  Task<void> OnWaitingStartGameClick();
  // Replays a move of the queue; the move leaves the queue once complete.
  void PlayGameAction(GameAction action);

  // --- effects and turns ---
  bool CardWasPlayed(const CardModel& model, engine::Vec3 position, bool userTriggered,
                     bool removeQueue, engine::Element* card);
  void TriggerNextTurn();
  void TurnWasActivated();
  void AcceptDrawingCards();
  void OpponentDrawsCard(std::function<void()> onFinalized);
  void ShowAnswerWith4Or2Popup();

  // --- the local player's actions ---
  void OnDeckPressed();
  void OnColorClick(const std::string& name);

  // --- the ending ---
  void ActivateEndingGame(int winnerIndex);
  void ActivateEndingGameWithReason(const std::string& reason);
  void SetEndingState(const std::string& state);
  void IncreaseIndexOfPlayerShowingTotalScore();
  std::int32_t CalculateLocalPlayerHandScore(const GamePlayer& player) const;
  void ShowLeaderboardPopup();

  // Raised each time this device has applied a move to its table: the
  // writer right after the step that sent it, every other device when its
  // replay has completed the move. Carries the move and whether this device
  // wrote it.
  engine::Event<const GameAction&, bool> moveApplied;

  const GameTable& Table() const { return table; }
  CardPresentation& Presentation() { return presentation_; }
  const TableElements& Elements();
  // The local player has acted this turn; further actions wait for the next.
  bool HasActedThisTurn() const { return actedThisTurn_; }

 private:
  engine::Platform& Platform() const;
  engine::Log& Log() const;
  // Ends with true once condition holds, checked every frame; false after
  // kWaitSeconds.
  Task<bool> WaitFor(std::function<bool()> condition);
  // Runs `action` only while the game it was made for is still on.
  std::function<void()> Guard(std::function<void()> action);
  // A new game or none: pending animations' continuations are dropped.
  void NewEpoch();
  void ForgetOwnMoves();

  void WriteMove(MoveAction action, std::int32_t cardId, std::string infos,
                 bool writerReplaysIt = false);
  // The replayed move at the head of the queue is complete (applied), or
  // skipped.
  void CompleteMove(bool applied = true);
  void ReplayStartGame(const GameAction& action);
  void ReplayDraws(std::int32_t count);
  // Seats, deals and shows a new game.
  void SetUpGame(std::vector<GamePlayer> seats, std::vector<std::int32_t> deck,
                 std::size_t firstTurnSeat);
  void ShowDealtGame();
  // The effect a landed card shows in the next seat's slot (the ring for a reverse).
  void ShowCardEffect(const std::string& value, int effectSlot, int sound);
  void DrawAutomatically();
  void SetStartButtonsInteractable(bool interactable);
  // The first room player entry showing this uid.
  std::optional<PlayersData> PlayerEntry(std::uint32_t uid) const;
  std::shared_ptr<RoomModel> RoomRecord() const;
  // The winner's device records the game and the prize, then resets the room.
  Task<void> RecordWin();

  CardGameRoom& room_;
  // The screen's own game fields.
  GameTable& table;
  std::deque<GameAction>& gameQueue;
  std::string& endingState;
  bool& skipEndingSoundAndConfetti;
  const std::vector<CardModel>& listOfCards_;
  const PointTable& valueOfCards_;
  TableElements elements_;
  CardPresentation presentation_;
  std::uint64_t epoch_ = 0;
  // Ids of this game's moves that this device wrote and has applied already,
  // and of those it wrote to replay them.
  std::set<std::int32_t> ownMoves_;
  std::set<std::int32_t> ownReplayedMoves_;
  bool actedThisTurn_ = false;
  // Gone with this object: flows waiting for the backend do not resume.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace vesk
