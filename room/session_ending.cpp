// The end of a game: the winner or the reason, the points count and the
// recording of the win.
#include "app/profile_manager.h"
#include "backend/network_controller.h"
#include "game/scoring.h"
#include "platform/engine/platform.h"
#include "room/room_session.h"

namespace vesk {

// Renewing the epoch first drops the continuations of moves still being shown, so none of them can
// pass the turn once the game is over.
void RoomSession::ActivateEndingGame(int winnerIndex) {
  NewEpoch();
  skipEndingSoundAndConfetti = false;
  // The record does not hold this game yet, so its number is one more than the count: with
  // GamesPlayed at 4, this game is 5.
  countedGame_ = RoomData.Get()->GamesPlayed + 1;
  if (const GamePlayer* winner = table_.Seat(winnerIndex)) {
    if (const std::optional<PlayersData> entry = PlayerEntry(winner->AgoraId)) {
      tableView_.SetWinText(entry->Name + " has WON!");
    }
  }
  // Nobody has the turn any more, the winner included.
  currentTurn_ = kNoSeat;
  tableView_.UpdatePlayerTurnVisual();
  // Only the owner writes the ending to the room, while each device that gets here switches its
  // own screen.
  if (IsOwner()) network_->SetRoomToEnding(RoomData.Get()->RoomName);
  view_.ChangeNavigationState(RoomScreenState::ENDING);
}

void RoomSession::ActivateEndingGameWithReason(const std::string& reason) {
  NewEpoch();
  skipEndingSoundAndConfetti = true;
  endingState.clear();
  tableView_.SetWinText(reason);
  currentTurn_ = kNoSeat;
  tableView_.UpdatePlayerTurnVisual();
  if (IsOwner()) network_->SetRoomToEnding(RoomData.Get()->RoomName);
  view_.ChangeNavigationState(RoomScreenState::ENDING);
}

void RoomSession::OnPlayerLeftChannel(std::uint32_t uid) {
  if (!view_.IsLive() || view_.CurrentState() != RoomScreenState::PLAYING) return;
  // A uid without a seat belongs to a watcher, whose leaving does not stop the game.
  const int seat = table_.SeatOf(uid);
  if (seat != kNoSeat) ActivateEndingGameWithReason(table_.usersOrder[seat].Name + " has Quit!");
}

void RoomSession::SetEndingState(const std::string& state) {
  endingState = state;
  // Without a winner on the table the state is stored but no points are counted.
  if (state != "showingPoints" || table_.playerThatHasWonGameIndex == kNoSeat) return;
  // The count starts on the winner's seat because each step moves on before it counts: with 4
  // seats and winner 2, it visits 3, 0 and 1, then ends on reaching 2 again.
  indexOfPlayerToShowTotalScore = table_.playerThatHasWonGameIndex;
  tableView_.ShowPointsCount();
  totalFinalScoreForWinner = 0;
  IncreaseIndexOfPlayerShowingTotalScore();
}

std::int32_t RoomSession::CalculateLocalPlayerHandScore(const GamePlayer& player) const {
  return vesk::CalculateLocalPlayerHandScore(player, table_.Cards(), valueOfCards_);
}

void RoomSession::IncreaseIndexOfPlayerShowingTotalScore() {
  const int seats = static_cast<int>(table_.usersOrder.size());
  if (seats == 0) return;
  indexOfPlayerToShowTotalScore = (indexOfPlayerToShowTotalScore + 1) % seats;
  const int winner = table_.playerThatHasWonGameIndex;
  if (indexOfPlayerToShowTotalScore == winner) {
    // This state is not "showingPoints", so the nested call only stores it and does not restart
    // the count.
    SetEndingState("finalizingEnding");
    // The others stay on the ending until the room is waiting again.
    if (winner == localSeat_) RecordWin();
    return;
  }
  const int seat = indexOfPlayerToShowTotalScore;
  const std::int32_t points = CalculateLocalPlayerHandScore(table_.usersOrder[seat]);
  totalFinalScoreForWinner += points;
  // The total already includes this seat, but its text changes only once the seat's points have
  // been shown. Each hop to the next step is guarded, so a new epoch stops the count wherever it
  // stands.
  tableView_.ShowSeatPoints(seat, points, Guard([this] {
                         tableView_.SetPointsText(totalFinalScoreForWinner);
                         // Each step of the count runs from the main-thread
                         // queue, never inside the animation that ended.
                         platform_.Timers().After(kPointsStepSeconds, Guard([this] {
                                                    platform_.MainThread().Enqueue(Guard([this] {
                                                      IncreaseIndexOfPlayerShowingTotalScore();
                                                    }));
                                                  }));
                       }));
}

Task<void> RoomSession::RecordWin() {
  co_await ResumeOn(platform_.MainThread(), alive_);
  // The epoch, room code and prize are copied before the writes below, as a room notification or
  // another game can change the members during the waits.
  const std::uint64_t epoch = epoch_;
  const std::string code = RoomData.Get()->RoomName;
  const std::int32_t prize = totalFinalScoreForWinner;
  NetworkController& network = *network_;
  Task<void> game = network.UpdateRoomGames(
      code, PlayerScoreData(prize, profiles_.MainProfile().Username), nullptr);
  co_await game;
  Task<void> score = network.UpdateRoomScore(code, prize, nullptr);
  co_await score;
  Task<void> pause = platform_.Timers().Delay(kLeaderboardDelaySeconds);
  co_await pause;
  // If another game or room has begun meanwhile, the win stays recorded, but the screen change,
  // the reset and the leaderboard are skipped.
  if (epoch != epoch_) co_return;
  view_.ChangeNavigationState(RoomScreenState::WAITING);
  view_.AdaptVideoStreamingToViews();
  network.ResetGameRoom(code, nullptr, true);
  BeginLeaderboardPace();
  view_.ShowLeaderboardPopup();
}

}  // namespace vesk
