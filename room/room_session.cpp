// A device's life in a room: the record and its notifications, the queue of
// moves, the owner's start and the replay of the log.
#include "room/room_session.h"

#include <algorithm>
#include <charconv>

#include "app/profile_manager.h"
#include "backend/network_controller.h"
#include "records/room_from_snapshot.h"
#include "room/move_caption.h"
#include "game/seat_order.h"
#include "game/start_game.h"
#include "platform/backend/backend_client.h"
#include "platform/engine/platform.h"

namespace vesk {

namespace {

// An "AgoraID" that reads as a uid; "none" and anything else do not.
std::optional<std::uint32_t> UidOf(const std::string& agoraId) {
  std::uint32_t uid = 0;
  const char* end = agoraId.data() + agoraId.size();
  const auto [stop, error] = std::from_chars(agoraId.data(), end, uid);
  if (error != std::errc() || stop != end || agoraId.empty()) return std::nullopt;
  return uid;
}

std::string HostChangeText(const std::map<std::string, std::string>& seen,
                           const std::string& previousOwner, const std::string& newOwner) {
  const auto next = seen.find(newOwner);
  if (next == seen.end()) return "There's a new host.";
  const auto previous = seen.find(previousOwner);
  if (previous == seen.end()) return next->second + "\nis the new host.";
  return previous->second + "\nhas left the game.\n\n" + next->second + "\nis the new host.";
}

}  // namespace

RoomSession::RoomSession(engine::Platform& platform, backend_client::BackendClient& backend,
                         ProfileManager& profiles, CurrentRoom& room, RoomView& view,
                         TableView& table, const PointTable& valueOfCards)
    : RoomData(room),
      platform_(platform),
      backend_(backend),
      profiles_(profiles),
      view_(view),
      tableView_(table),
      valueOfCards_(valueOfCards) {
  shuffleDeck = [this] {
    engine::Random& random = platform_.Random();
    return ShuffleDeck([&random](int count) { return random.Range(0, count); });
  };
}

RoomSession::~RoomSession() {
  UnsubscribeFromRoom();
}

engine::Log& RoomSession::Log() const {
  return platform_.Log();
}

std::function<void()> RoomSession::Guard(std::function<void()> action) {
  return [this, epoch = epoch_, action = std::move(action)] {
    if (epoch == epoch_) action();
  };
}

void RoomSession::NewEpoch() {
  ++epoch_;
  actedThisTurn_ = false;
  pendingBlack_.reset();
  tableView_.ShowColourChoice(false);
}

std::optional<std::string> RoomSession::AccountId() const {
  if (auto user = profiles_.signedInUser()) return user->uid;
  return std::nullopt;
}

bool RoomSession::IsOwner() const {
  const std::optional<std::string> account = AccountId();
  return account && RoomData.Get()->RoomOwner == *account;
}

std::optional<PlayersData> RoomSession::PlayerEntry(std::uint32_t uid) const {
  const std::string agoraId = std::to_string(uid);
  const RoomSnapshot room = RoomData.Get();
  for (const auto& [id, player] : room->Players) {
    if (player.AgoraID == agoraId) return player;
  }
  return std::nullopt;
}

std::optional<std::string> RoomSession::OwnerAgoraId() const {
  const RoomSnapshot room = RoomData.Get();
  const PlayersData* owner = room->Players.Find(room->RoomOwner);
  if (owner == nullptr) return std::nullopt;
  return owner->AgoraID;
}

void RoomSession::Open(NetworkController& network) {
  network_ = &network;
  listOfUsers.clear();
  playersWhomParticipated.clear();
  userUid = 0;
  // A new room starts clean: nothing of the last room's game, state or queue
  // may run in it.
  table_ = GameTable();
  localSeat_ = kNoSeat;
  currentTurn_ = kNoSeat;
  gameQueue.clear();
  limitedToValue.clear();
  endingState.clear();
  skipEndingSoundAndConfetti = false;
  ownAppliedMoves_ = 0;
  ownWrittenMoves_ = 0;
  roomWaiter_.reset();
  pace_.reset();
  ++paces_;
  continuePending_.reset();
  NewEpoch();
}

void RoomSession::SubscribeToRoom() {
  UnsubscribeFromRoom();
  subscribedRoom_ = backend_.Root().Child("gameRooms").Child(RoomData.Get()->RoomName);
  roomSubscription_ = subscribedRoom_->Subscribe(
      [this](const backend_client::ChangeEvent& change) { OnRoomChanged(change); });
}

void RoomSession::UnsubscribeFromRoom() {
  if (subscribedRoom_) subscribedRoom_->Unsubscribe(roomSubscription_);
  subscribedRoom_.reset();
  roomSubscription_ = {};
}

void RoomSession::EnterPlaying() {
  NewEpoch();
  // A game has begun: whatever pace the last one set is over.
  pace_.reset();
  ++paces_;
  continuePending_.reset();
  gameQueue.clear();
  currentTurn_ = kNoSeat;
}

void RoomSession::EnterWaiting() {
  NewEpoch();
  ownAppliedMoves_ = 0;
  ownWrittenMoves_ = 0;
}

void RoomSession::OnRoomChanged(const backend_client::ChangeEvent& change) {
  if (change.error) {
    Log().Warning("Room notification refused: " + *change.error);
    return;
  }
  if (!view_.IsLive()) {
    UnsubscribeFromRoom();
    return;
  }
  if (!change.snapshot) return;
  std::string error;
  std::optional<RoomModel> read = RoomModelFromSnapshot(*change.snapshot, Log(), error);
  if (!read) {
    Log().Warning("Room notification ignored: " + error);
    return;
  }
  const RoomSnapshot previous = RoomData.Get();
  const std::size_t previousMoves = previous->GameMoves.size();
  const std::string previousOwner = previous->RoomOwner;
  const auto room = std::make_shared<const RoomModel>(std::move(*read));
  RoomData.Set(room);

  bool added = false;
  for (const auto& [accountId, player] : room->Players) {
    const std::optional<std::uint32_t> uid = UidOf(player.AgoraID);
    if (uid && std::find(listOfUsers.begin(), listOfUsers.end(), *uid) == listOfUsers.end()) {
      listOfUsers.push_back(*uid);
      added = true;
    }
    playersWhomParticipated.try_emplace(accountId, player.Name);
  }
  for (std::size_t i = listOfUsers.size(); i-- > 0;) {
    const bool present = std::any_of(
        room->Players.begin(), room->Players.end(),
        [&](const auto& entry) { return UidOf(entry.second.AgoraID) == listOfUsers[i]; });
    if (!present) listOfUsers.erase(listOfUsers.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (added) view_.AdaptVideoStreamingToViews();

  if (room->RoomState == "closed") {
    view_.OnExitButtonClick();
    return;
  }
  if (!previousOwner.empty() && previousOwner != room->RoomOwner) {
    view_.ShowHostChange(HostChangeText(playersWhomParticipated, previousOwner, room->RoomOwner));
  }

  if (room->RoomState == "waiting") {
    if (!endingState.empty()) {
      BeginLeaderboardPace();
      view_.ShowLeaderboardPopup();
    }
    if (view_.CurrentState() != RoomScreenState::WAITING) {
      view_.ChangeNavigationState(RoomScreenState::WAITING);
    }
    view_.UpdateWaitingStateGame();
  } else if (room->RoomState == "playing" && view_.CurrentState() != RoomScreenState::ENDING) {
    endingState.clear();
    if (view_.CurrentState() != RoomScreenState::PLAYING) {
      view_.ChangeNavigationState(RoomScreenState::PLAYING);
    }
  }
  QueueNewMoves(*room, previousMoves);
  SendContinueWhenCounted();
  CheckRoomWaiter();
}

void RoomSession::QueueNewMoves(const RoomModel& room, std::size_t previousMoves) {
  const auto moves = static_cast<std::int32_t>(room.GameMoves.size());
  if (moves < static_cast<std::int32_t>(previousMoves)) {
    // The log was reset: this device's writes of the last game are gone.
    ownAppliedMoves_ = std::min(ownAppliedMoves_, moves);
    ownWrittenMoves_ = std::min(ownWrittenMoves_, moves);
    return;
  }
  // Only a playing room's moves are replayed, and never while the screen
  // shows an ending; the others are left behind as the record moves on.
  const bool replaying = room.RoomState == "playing" &&
                         view_.CurrentState() == RoomScreenState::PLAYING;
  // Moves this device applied itself are not new to it, even when the
  // notification of its own write is the first to show them.
  const std::int32_t from = std::max(static_cast<std::int32_t>(previousMoves), ownAppliedMoves_);
  for (std::int32_t i = from; replaying && i < moves; ++i) {
    gameQueue.push_back(room.GameMoves[static_cast<std::size_t>(i)]);
    Log().Info("ACTION ADDED " + room.GameMoves[static_cast<std::size_t>(i)].Action);
  }
}

std::int32_t RoomSession::NextMoveId() const {
  return std::max(static_cast<std::int32_t>(RoomData.Get()->GameMoves.size()), ownWrittenMoves_);
}

void RoomSession::WriteMove(const GameAction& move, bool applied) {
  ownWrittenMoves_ = std::max(ownWrittenMoves_, move.Id + 1);
  if (applied) ownAppliedMoves_ = std::max(ownAppliedMoves_, move.Id + 1);
  Task<void> write = network_->SendNextVeskGameMove(RoomData.Get()->RoomName, move, nullptr);
  // A refused write leaves this device a move ahead of the log: the others
  // never see it, so say so (on the main thread, where the log's readers are).
  write.OnDone([this, &mainThread = platform_.MainThread(), alive = std::weak_ptr<int>(alive_),
                id = move.Id, action = move.Action](const Task<void>& done) {
    if (!done.Failed()) return;
    mainThread.Enqueue([this, alive, id, action, why = done.Error().message] {
      if (alive.expired()) return;
      Log().Error("Move " + std::to_string(id) + " (" + action + ") was not written: " + why);
    });
  });
  if (applied) moveApplied.Invoke(move, true);
}

GameAction RoomSession::LocalMove(MoveAction action, std::int32_t cardId, MoveOutcome& outcome) {
  GameAction move(NextMoveId(), cardId, std::string(MoveActionName(action)),
                  action == MoveAction::PLAY_CARD
                      ? std::string(PlayCardInfos(table_.Card(cardId).Value))
                      : std::string());
  outcome = ApplyMove(table_, move);
  ShowCaption(outcome);
  return move;
}

void RoomSession::CompleteMove(bool applied) {
  if (gameQueue.empty()) return;
  const GameAction move = std::move(gameQueue.front());
  gameQueue.pop_front();
  if (applied) moveApplied.Invoke(move, move.Id < ownWrittenMoves_);
}

void RoomSession::PlayNextMove() {
  // One move at a time: the next starts once the replay has taken the last
  // one off the queue.
  if (gameQueue.empty() || gameQueue.front().InProgress) return;
  gameQueue.front().InProgress = true;
  PlayGameAction(gameQueue.front());
}

void RoomSession::PlayGameAction(const GameAction& action) {
  const MoveOutcome outcome = ApplyMove(table_, action, OwnerAgoraId());
  if (!outcome) {
    const bool named = ParseMoveAction(action.Action).has_value();
    Log().Warning("Skipping move " + std::to_string(action.Id) +
                  (named ? " (" + action.Action + ")" : std::string()) + ": " +
                  outcome.skipReason);
    CompleteMove(false);
    return;
  }
  if (outcome.action == MoveAction::START_GAME) {
    NewEpoch();
    SetUpGame();
    ShowCaption(outcome);
    CompleteMove();
    ShowDealtGame();
    return;
  }
  ShowCaption(outcome);
  const bool turnMoves = outcome.turnPassed || outcome.winner != kNoSeat;
  tableView_.ShowMove(outcome, Guard([this, turnMoves] {
                   CompleteMove();
                   if (turnMoves) TriggerNextTurn();
                 }));
}

void RoomSession::ShowCaption(const MoveOutcome& outcome) {
  if (!outcome) return;
  view_.ShowMoveCaption(MoveCaption(outcome, table_, localSeat_));
}

void RoomSession::SetUpGame() {
  for (GamePlayer& seat : table_.usersOrder) {
    const std::optional<PlayersData> entry = PlayerEntry(seat.AgoraId);
    seat.Name = entry ? entry->Name : std::string();
  }
  // A device that is not seated watches, whatever it was in an earlier game.
  localSeat_ = table_.SeatOf(userUid);
  currentTurn_ = kNoSeat;
  view_.PopulateChatsVariables(static_cast<std::int32_t>(table_.usersOrder.size()));
  // The tiles follow the seats as this device sits at the table; whoever is
  // in the channel but not seated keeps a tile after them.
  std::vector<std::uint32_t> ordered;
  for (const GamePlayer& seat : AdjustPlayerOrder(table_.usersOrder, userUid)) {
    ordered.push_back(seat.AgoraId);
  }
  for (const std::uint32_t uid : listOfUsers) {
    if (std::find(ordered.begin(), ordered.end(), uid) == ordered.end()) ordered.push_back(uid);
  }
  listOfUsers = std::move(ordered);
  view_.AdaptVideoStreamingToViews();
}

void RoomSession::ShowDealtGame() {
  tableView_.ShowDeal(table_.lastCardPlayed);
  view_.PlaySound(1);
  if (const GamePlayer* local = LocalPlayer()) {
    for (std::size_t i = 0; i < local->CardsData.size(); ++i) {
      const CardModel model = table_.Card(local->CardsData[i]);
      const auto cardNumber = static_cast<std::int32_t>(i);
      platform_.Timers().After(kDealCardSeconds * static_cast<double>(i),
                               Guard([this, model, cardNumber] {
                                 tableView_.AddCardToPlayerHand(model, nullptr, cardNumber);
                               }));
    }
  }
  currentTurn_ = table_.currentTurnIndex;
  tableView_.UpdateCardPlayersCounter();
  tableView_.UpdatePlayerTurnVisual();
  if (IsLocalTurn()) TurnWasActivated();
}

Task<bool> RoomSession::WaitForRoom(std::function<bool()> condition) {
  if (condition()) return Task<bool>::FromValue(true);
  if (roomWaiter_) roomWaiter_->done.SetValue(false);
  roomWaiter_ = RoomWaiter{std::move(condition), Promise<bool>()};
  Task<bool> waited = roomWaiter_->done.GetTask();
  platform_.Timers().After(kWaitSeconds, [this, waited, alive = std::weak_ptr<int>(alive_)] {
    if (alive.expired() || waited.IsDone() || !roomWaiter_) return;
    Promise<bool> done = roomWaiter_->done;
    roomWaiter_.reset();
    done.SetValue(false);
  });
  return waited;
}

void RoomSession::CheckRoomWaiter() {
  if (!roomWaiter_ || !roomWaiter_->condition()) return;
  Promise<bool> done = roomWaiter_->done;
  roomWaiter_.reset();
  done.SetValue(true);
}

Task<void> RoomSession::OnWaitingStartGameClick() {
  co_await ResumeOn(platform_.MainThread(), alive_);
  view_.SetStartButtonsInteractable(false);
  // The reset after the last game removes its moves last of all; a start
  // before that would write its first move after the old ones.
  Task<bool> cleared = WaitForRoom([this] { return RoomData.Get()->GameMoves.empty(); });
  if (!co_await cleared) {
    Log().Warning("The last game's moves are still in the room: no game starts");
    co_return;
  }
  const std::string code = RoomData.Get()->RoomName;
  Task<void> begin = network_->BeginVeskGameFromRoom(code, nullptr);
  co_await begin;
  // The screen turns to its playing state (emptying the queue) when the
  // room's "playing" comes back from the database: deal only after that.
  Task<bool> playing =
      WaitForRoom([this] { return view_.CurrentState() == RoomScreenState::PLAYING; });
  if (!co_await playing) {
    Log().Warning("The room of the game just begun never turned to playing here");
    co_return;
  }

  StartGameInfos infos;
  infos.deck = shuffleDeck();
  {
    const RoomSnapshot room = RoomData.Get();
    for (const std::uint32_t uid : listOfUsers) {
      const std::string agoraId = std::to_string(uid);
      for (const auto& [id, player] : room->Players) {
        if (player.AgoraID == agoraId && player.Active) {
          infos.seats.push_back(uid);
          break;
        }
      }
    }
  }
  NewEpoch();
  const GameAction start(NextMoveId(), 0, std::string(MoveActionName(MoveAction::START_GAME)),
                         BuildStartGameInfos(infos));
  // Counted as this device's own before it is sent: its notification may
  // come back before the send has ended.
  ownAppliedMoves_ = ownWrittenMoves_ = start.Id + 1;
  std::weak_ptr<int> alive = alive_;
  engine::MainThreadQueue& mainThread = platform_.MainThread();
  Task<void> send = network_->SendNextVeskGameMove(
      code, start, [this, alive, &mainThread](bool, const RoomSnapshot&) {
        mainThread.Enqueue([this, alive] {
          if (!alive.expired()) view_.SetStartButtonsInteractable(true);
        });
      });
  Task<void> sent = co_await Try(send);
  if (sent.Failed()) {
    ownAppliedMoves_ = ownWrittenMoves_ = start.Id;
    Log().Warning("The game's first move was not written: " + sent.Error().message);
    co_return;
  }
  // The owner always plays first.
  const MoveOutcome outcome = ApplyMove(table_, start, std::to_string(userUid));
  if (!outcome) {
    Log().Error("The owner's own start does not apply: " + outcome.skipReason);
    co_return;
  }
  SetUpGame();
  ShowCaption(outcome);
  moveApplied.Invoke(start, true);
  ShowDealtGame();
}

}  // namespace vesk
