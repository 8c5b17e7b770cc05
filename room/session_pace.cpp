// The pace after a scored game: the leaderboard stays until everybody at the
// table has seen it, or for a while at most.
#include "backend/network_controller.h"
#include "platform/engine/platform.h"
#include "room/room_session.h"

namespace vesk {

void RoomSession::BeginLeaderboardPace() {
  LeaderboardPace pace;
  pace.game = countedGame_;
  const RoomSnapshot room = RoomData.Get();
  for (const GamePlayer& seat : table_.usersOrder) {
    const std::string agoraId = std::to_string(seat.AgoraId);
    for (const auto& [account, player] : room->Players) {
      if (player.AgoraID == agoraId) pace.seated.push_back(account);
    }
  }
  pace_ = std::move(pace);
  const std::uint64_t id = ++paces_;
  platform_.Timers().After(kLeaderboardPaceSeconds, [this, id, alive = std::weak_ptr<int>(alive_)] {
    if (alive.expired() || !pace_ || id != paces_) return;
    pace_->timeUp = true;
    if (view_.CurrentState() == RoomScreenState::WAITING) view_.UpdateWaitingStateGame();
  });
}

void RoomSession::PressedContinue() {
  if (!pace_) return;
  continuePending_ = pace_->game;
  SendContinueWhenCounted();
}

void RoomSession::SendContinueWhenCounted() {
  if (!continuePending_ || network_ == nullptr) return;
  const RoomSnapshot room = RoomData.Get();
  // The rules take a continue only after the game the room has counted.
  if (room->RoomState != "waiting" || room->GamesPlayed != *continuePending_) return;
  const std::int32_t game = *continuePending_;
  continuePending_.reset();
  Task<void> write = network_->SendLeaderboardContinue(room->RoomName, game);
  write.OnDone([this, &mainThread = platform_.MainThread(), alive = std::weak_ptr<int>(alive_)](
                   const Task<void>& done) {
    if (!done.Failed()) return;
    mainThread.Enqueue([this, alive, why = done.Error().message] {
      if (!alive.expired()) Log().Warning("The leaderboard's continue was not written: " + why);
    });
  });
}

std::vector<std::string> RoomSession::PaceWaitsFor() const {
  if (!pace_ || pace_->timeUp) return {};
  const RoomSnapshot room = RoomData.Get();
  std::vector<std::string> waiting;
  for (const std::string& account : pace_->seated) {
    // Somebody who has left the room is waited for no longer.
    const PlayersData* player = room->Players.Find(account);
    if (player == nullptr) continue;
    const std::int32_t* continued = room->Continued.Find(account);
    if (continued == nullptr || *continued < pace_->game) waiting.push_back(player->Name);
  }
  return waiting;
}

}  // namespace vesk
