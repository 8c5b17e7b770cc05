#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/current_room.h"
#include "records/records.h"
#include "game/apply_move.h"
#include "game/card_catalogue.h"
#include "game/game_table.h"
#include "async/task.h"
#include "platform/backend/change_event.h"
#include "platform/backend/database_reference.h"
#include "platform/backend/subscription_token.h"
#include "platform/engine/event.h"
#include "room/room_view.h"

namespace vesk {

namespace backend_client {
class BackendClient;
}
namespace engine {
class Log;
class Platform;
}  // namespace engine
class NetworkController;
class ProfileManager;

// One device's life in a room: the room record and its notifications, the
// players seen, the game's table, the queue of moves to replay, the local
// player's actions and the ending. It applies every move through the rules
// library (ApplyMove), writes the local player's moves, and tells the screen
// (RoomView, TableView) what to show; the screen's animations say when a move has been
// shown, and only then does the game move on: a card lands before its effect
// shows and before the turn passes, and the next queued move starts after.
// One per device, for the whole run; everything on the main thread.
//
// The table is always the rules' table after the moves applied so far; while
// a move is being shown the turn as this device's game has reached it
// (CurrentTurn) may lag one move behind the table's.
//
// Decisions every device makes alike:
// - a logged move ApplyMove skips is logged and skipped, the table unchanged;
// - a move this device wrote and applied is never replayed; the "SkippedTurn"
//   that ends a turn with a draw is written without being applied, and the
//   writer's turn passes when it comes back from the log, as it does for
//   everyone else;
// - a device that is not seated watches: it never has the turn;
// - the local player takes one action per turn: once a card has been
//   accepted or the deck pressed, further drags and presses of that turn are
//   refused (the turn would otherwise write moves after it has passed);
// - the owner's start waits until the last game's moves have left the room
//   (the reset removes them last) and, once begun, until its own screen shows
//   the room playing (which clears the queue), so that its first move is move
//   0.
class RoomSession {
 public:
  static constexpr double kAutomaticDrawSeconds = 2;
  static constexpr double kDealCardSeconds = 0.1;
  static constexpr double kStackDrawSeconds = 0.25;
  static constexpr double kLeaderboardDelaySeconds = 2;
  static constexpr double kPointsStepSeconds = 0.01;
  // How long the owner's start waits for the room to be ready for it.
  static constexpr double kWaitSeconds = 10;

  RoomSession(engine::Platform& platform, backend_client::BackendClient& backend,
              ProfileManager& profiles, CurrentRoom& room, RoomView& view, TableView& table,
              const PointTable& valueOfCards);
  ~RoomSession();
  RoomSession(const RoomSession&) = delete;
  RoomSession& operator=(const RoomSession&) = delete;

  // --- the room ---
  // The device's current room: replaced by every notification of the room.
  CurrentRoom& RoomData;
  // Everybody seen in the room's player entries since the room was opened.
  std::map<std::string, std::string> playersWhomParticipated;
  // The video uids this device knows, the local one included, in the order
  // the tiles are bound.
  std::vector<std::uint32_t> listOfUsers;
  // This device's uid in the room's video channel; 0 until joined.
  std::uint32_t userUid = 0;

  // A room is being opened: nothing of the last room's players, game, queue
  // or ending stays. `network` writes the game's moves.
  void Open(NetworkController& network);
  // The room record's notifications, from the channel join until leaving.
  void SubscribeToRoom();
  void UnsubscribeFromRoom();
  void OnRoomChanged(const backend_client::ChangeEvent& change);
  // The room's owner is the signed-in account.
  bool IsOwner() const;
  std::optional<std::string> AccountId() const;
  // The first room player entry showing this uid.
  std::optional<PlayersData> PlayerEntry(std::uint32_t uid) const;

  // --- the screen's states (called as the screen applies them) ---
  // PLAYING: whatever an earlier game left pending is dropped, the queue is
  // emptied and it is nobody's turn.
  void EnterPlaying();
  // WAITING: as PLAYING; the next game's moves count from 0 again.
  void EnterWaiting();

  // --- the owner's start and the replay ---
  // The owner's shuffle: the 108 deck ids, bottom card first. By default 108
  // draws with the device's generator; a party may stack the deck here.
  std::function<std::vector<std::int32_t>()> shuffleDeck;
  Task<void> OnWaitingStartGameClick();
  // Moves from the log not yet replayed, oldest first; the first is being
  // replayed when its InProgress is set.
  std::deque<GameAction> gameQueue;
  // The screen's frame: starts the first queued move unless it is running.
  void PlayNextMove();
  // Replays a move of the queue; the move leaves the queue once shown.
  void PlayGameAction(const GameAction& action);

  // --- the table and the turn ---
  const GameTable& Table() const { return table_; }
  // This device's seat, or kNoSeat when it watches.
  int LocalSeat() const { return localSeat_; }
  const GamePlayer* LocalPlayer() const { return table_.Seat(localSeat_); }
  // The seat whose turn it is as this device's game has reached it.
  int CurrentTurn() const { return currentTurn_; }
  bool IsLocalTurn() const { return localSeat_ != kNoSeat && currentTurn_ == localSeat_; }
  // The local player has acted this turn; further actions wait for the next.
  bool HasActedThisTurn() const { return actedThisTurn_; }
  // While the local player may answer a stacked draw: the one value they may play.
  std::string limitedToValue;

  // --- the local player's actions ---
  // Whether the local player may play this card of their hand now: their
  // turn, nothing done in it yet, and the rules allow it.
  bool MayPlay(std::int32_t cardId) const;
  // Why not, in the words the hand shows; empty when MayPlay.
  std::string PlayRefusal(std::int32_t cardId) const;
  // A hand card dropped over the table; false when refused (sound 5, nothing
  // changes). A black card waits for its colour.
  bool CardWasPlayed(std::int32_t cardId);
  void OnDeckPressed();
  void OnColorClick(const std::string& color);

  // --- turns ---
  // After a move has been shown: the turn reaches the seat the table gives
  // it to, or the game has a winner.
  void TriggerNextTurn();
  void TurnWasActivated();
  void AcceptDrawingCards();
  void ShowAnswerWith4Or2Popup();

  // --- the ending ---
  std::string endingState;
  bool skipEndingSoundAndConfetti = false;
  // The points count: the winner's prize so far and the seat being counted.
  std::int32_t totalFinalScoreForWinner = 0;
  int indexOfPlayerToShowTotalScore = 0;
  void ActivateEndingGame(int winnerIndex);
  void ActivateEndingGameWithReason(const std::string& reason);
  void SetEndingState(const std::string& state);
  void IncreaseIndexOfPlayerShowingTotalScore();
  std::int32_t CalculateLocalPlayerHandScore(const GamePlayer& player) const;
  // A participant left the video channel: a seated one ends the game.
  void OnPlayerLeftChannel(std::uint32_t uid);

  // --- the pace after a scored game ---
  // The leaderboard stays until everybody seated in the game has pressed
  // continue or kLeaderboardPaceSeconds have passed; until then the owner
  // starts nothing. Bots press continue as a person does, so a table of bots
  // goes on at once.
  static constexpr double kLeaderboardPaceSeconds = 10;
  // The leaderboard of the game just counted shows: the pace begins.
  void BeginLeaderboardPace();
  // The local player pressed continue: the room is told (once its record
  // shows the game counted).
  void PressedContinue();
  // The names of the players seated in the last game who have not pressed
  // continue yet, while the pace holds; empty once the owner may start.
  std::vector<std::string> PaceWaitsFor() const;

  // Raised each time this device has applied a move: the writer right after
  // the step that sent it, every other device when its replay has shown the
  // move. Carries the move and whether this device wrote it.
  engine::Event<const GameAction&, bool> moveApplied;

 private:
  engine::Log& Log() const;
  // Runs `action` only while the game it was made for is still on.
  std::function<void()> Guard(std::function<void()> action);
  // A new game or none: pending animations' continuations are dropped.
  void NewEpoch();

  // The Id of the next move this device writes: the number of moves in the
  // log as this device knows it, its own writes on their way included.
  std::int32_t NextMoveId() const;
  // Applies the local player's move to the table; the move as written.
  GameAction LocalMove(MoveAction action, std::int32_t cardId, MoveOutcome& outcome);
  // Writes a move of the local player. `applied`: the table holds it
  // already; otherwise it is applied when it comes back from the log.
  void WriteMove(const GameAction& move, bool applied);
  // The replayed move at the head of the queue is complete (applied), or
  // skipped.
  void CompleteMove(bool applied = true);
  // The queue gets the moves of `room` that this device has neither queued
  // nor applied.
  void QueueNewMoves(const RoomModel& room, std::size_t previousMoves);
  // The screen's caption says what an applied move did.
  void ShowCaption(const MoveOutcome& outcome);
  // Seats and deals the game a "StartGame" has just set up on the table.
  void SetUpGame();
  void ShowDealtGame();
  void DrawAutomatically();
  // Ends with true once the room record satisfies `condition`, checked at
  // every notification; false after kWaitSeconds.
  Task<bool> WaitForRoom(std::function<bool()> condition);
  void CheckRoomWaiter();
  // The owner's "AgoraID", which picks a new game's first seat.
  std::optional<std::string> OwnerAgoraId() const;
  // The winner's device records the game and the prize, then resets the room.
  Task<void> RecordWin();
  // Writes the local player's continue once the record has the game counted.
  void SendContinueWhenCounted();

  engine::Platform& platform_;
  backend_client::BackendClient& backend_;
  ProfileManager& profiles_;
  RoomView& view_;
  TableView& tableView_;
  const PointTable& valueOfCards_;
  NetworkController* network_ = nullptr;

  backend_client::SubscriptionToken roomSubscription_;
  std::optional<backend_client::DatabaseReference> subscribedRoom_;

  GameTable table_;
  int localSeat_ = kNoSeat;
  int currentTurn_ = kNoSeat;
  bool actedThisTurn_ = false;
  // The local player's black card waiting for its colour.
  std::optional<std::int32_t> pendingBlack_;
  std::uint64_t epoch_ = 0;
  // This game's log as this device has written it: up to which Id it holds
  // moves this device applied itself, and up to which it has written moves.
  std::int32_t ownAppliedMoves_ = 0;
  std::int32_t ownWrittenMoves_ = 0;

  struct RoomWaiter {
    std::function<bool()> condition;
    Promise<bool> done;
  };
  std::optional<RoomWaiter> roomWaiter_;

  // The room's game count once the game now ending is counted.
  std::int32_t countedGame_ = 0;
  struct LeaderboardPace {
    std::int32_t game = 0;
    // The accounts seated in the game.
    std::vector<std::string> seated;
    bool timeUp = false;
  };
  std::optional<LeaderboardPace> pace_;
  std::uint64_t paces_ = 0;
  // The game count the local player pressed continue after, not written yet.
  std::optional<std::int32_t> continuePending_;
  // Gone with this object: flows waiting for the backend do not resume.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace vesk
