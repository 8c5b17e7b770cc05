// The card game's life on the screen: states, the move queue, the owner's
// start and the replay of the log.
#include "room_screen/card_game.h"

#include <algorithm>

#include "app/delay_task.h"
#include "platform/engine/main_thread_queue.h"
#include "backend/current_room.h"
#include "backend/network_controller.h"
#include "game/start_game.h"
#include "platform/engine/button.h"
#include "platform/engine/image.h"
#include "platform/engine/platform.h"
#include "room_screen/card_game_room.h"
#include "room_screen/card_input_components.h"

namespace vesk {

// The table, the queue and the ending fields are references into the room's own state, so the room
// must outlive this object. The presentation gets a callback into CardWasPlayed, which brings
// cards handled on the screen back to the rules here.
CardGame::CardGame(CardGameRoom& room, const std::vector<CardModel>& listOfCards,
                   const PointTable& valueOfCards)
    : room_(room),
      table(room.Table()),
      gameQueue(room.GameQueue()),
      endingState(room.EndingState()),
      skipEndingSoundAndConfetti(room.SkipEndingSoundAndConfetti()),
      listOfCards_(listOfCards),
      valueOfCards_(valueOfCards),
      presentation_(room, table, elements_,
                    [this](const CardModel& model, engine::Vec3 position, bool userTriggered,
                           bool removeQueue, engine::Element* card) {
                      return CardWasPlayed(model, position, userTriggered, removeQueue, card);
                    }) {
  RegisterCardInputComponents(room_.Platform().Components());
  shuffleDeck = [this] {
    engine::Random& random = Platform().Random();
    return ShuffleDeck([&random](int count) { return random.Range(0, count); });
  };
}

CardGame::~CardGame() = default;

engine::Platform& CardGame::Platform() const {
  return room_.Platform();
}

engine::Log& CardGame::Log() const {
  return room_.Platform().Log();
}

// Looks the elements up again when the cached set does not belong to the screen's present element.
// With no element at all the last set is returned unchanged.
const TableElements& CardGame::Elements() {
  engine::Element* self = room_.Self();
  if (self != nullptr && !elements_.For(self)) elements_ = TableElements::Find(*self);
  return elements_;
}

std::shared_ptr<RoomModel> CardGame::RoomRecord() const {
  return room_.Room().Get();
}

// The epoch is captured when the action is wrapped, not when it runs: one wrapped in epoch 3 does
// nothing once NewEpoch has made it 4. Delayed steps that touch the table go through here, or they
// would act on the next game.
std::function<void()> CardGame::Guard(std::function<void()> action) {
  return [this, epoch = epoch_, action = std::move(action)] {
    if (epoch == epoch_) action();
  };
}

// The dropped continuations can no longer tidy up after themselves, so the turn's block and an
// open colour choice are reset here.
void CardGame::NewEpoch() {
  ++epoch_;
  actedThisTurn_ = false;
  if (engine::Element* popup = Elements().chooseColorPopup.Get()) popup->SetActive(false);
}

void CardGame::EnterPlaying() {
  NewEpoch();
}

void CardGame::EnterWaiting() {
  NewEpoch();
  ForgetOwnMoves();
}

// Move ids start again with a new game. An id left in ownMoves_ would make PlayGameAction drop
// another device's move that has the same number.
void CardGame::ForgetOwnMoves() {
  ownMoves_.clear();
  ownReplayedMoves_.clear();
}

// The id is the number of moves in the room's record, so after moves 0 to 4 the next is 5. A move
// in ownMoves_ is already on the table and is skipped when it comes back; one in ownReplayedMoves_
// takes effect through the replay.
void CardGame::WriteMove(MoveAction action, std::int32_t cardId, std::string infos,
                         bool writerReplaysIt) {
  const std::shared_ptr<RoomModel> room = RoomRecord();
  GameAction move(static_cast<std::int32_t>(room->GameMoves.size()), cardId,
                  std::string(MoveActionName(action)), std::move(infos));
  (writerReplaysIt ? ownReplayedMoves_ : ownMoves_).insert(move.Id);
  room_.Network().SendNextVeskGameMove(room->RoomName, move, nullptr);
  // A move to be replayed is announced later, by CompleteMove, so listeners hear of it once.
  if (!writerReplaysIt) moveApplied.Invoke(move, true);
}

// Takes the head off the queue before raising moveApplied, so listeners see the queue without it.
// A skipped move leaves silently.
void CardGame::CompleteMove(bool applied) {
  if (gameQueue.empty()) return;
  const GameAction move = std::move(gameQueue.front());
  gameQueue.pop_front();
  if (applied) moveApplied.Invoke(move, ownReplayedMoves_.contains(move.Id));
}

// Room entries hold the uid as decimal text, hence the conversion. The entry is returned as a copy
// and does not depend on the record staying alive.
std::optional<PlayersData> CardGame::PlayerEntry(std::uint32_t uid) const {
  const std::string agoraId = std::to_string(uid);
  const std::shared_ptr<RoomModel> room = RoomRecord();
  for (const auto& [id, player] : room->Players) {
    if (player.AgoraID == agoraId) return player;
  }
  return std::nullopt;
}

void CardGame::SetStartButtonsInteractable(bool interactable) {
  for (const engine::ElementRef& ref :
       {Elements().startGameButton, Elements().optionsCloseButton}) {
    if (engine::Element* element = ref.Get()) {
      if (auto* button = element->GetComponent<engine::Button>())
        button->interactable = interactable;
    }
  }
}

// The condition is tested before the clock, so one that already holds ends the wait without a
// frame's delay, and one met on the last frame still counts.
Task<bool> CardGame::WaitFor(std::function<bool()> condition) {
  co_await ResumeOn(room_.MainThread(), alive_);
  const double since = Platform().Time().time;
  while (!condition()) {
    if (Platform().Time().time - since > kWaitSeconds) co_return false;
    Task<void> frame = DelayTask(Platform(), 0);
    co_await frame;
  }
  co_return true;
}

// The order matters: old moves gone, game begun, screen seen playing, then seats and deck are
// gathered, written and dealt. The record is fetched again after the waits because the room
// changes during them.
Task<void> CardGame::OnWaitingStartGameClick() {
  co_await ResumeOn(room_.MainThread(), alive_);
  table.cardsToDrawStack = 0;
  SetStartButtonsInteractable(false);
  // The reset after the last game removes its moves last of all; a start
  // before that would write its first move after the old ones.
  Task<bool> cleared = WaitFor([this] { return RoomRecord()->GameMoves.empty(); });
  if (!co_await cleared) {
    Log().Warning("The last game's moves are still in the room: no game starts");
    co_return;
  }
  const std::string code = RoomRecord()->RoomName;
  Task<void> begin = room_.Network().BeginVeskGameFromRoom(code, nullptr);
  co_await begin;
  // The screen turns to its playing state (clearing the table) when the room's
  // "playing" comes back from the database: deal only after that.
  Task<bool> playing = WaitFor([this] { return room_.IsPlaying(); });
  if (!co_await playing) {
    Log().Warning("The room of the game just begun never turned to playing here");
    co_return;
  }

  StartGameInfos infos;
  infos.deck = shuffleDeck();
  std::vector<GamePlayer> seats;
  {
    const std::shared_ptr<RoomModel> room = RoomRecord();
    // Seats follow the order of the call's users. A user without an active room entry gets no
    // seat, and the break keeps one seat per listed user when several entries match. Both lists
    // grow together, so an index means the same seat here and in the written infos.
    for (const std::uint32_t uid : room_.ListOfUsers()) {
      const std::string agoraId = std::to_string(uid);
      for (const auto& [id, player] : room->Players) {
        if (player.AgoraID != agoraId || !player.Active) continue;
        infos.seats.push_back(uid);
        seats.emplace_back(uid, player.Name, 0, false, std::vector<std::int32_t>{});
        break;
      }
    }
  }
  // Both calls come before the start's id is recorded; forgetting afterwards would erase it, and
  // the owner would replay its own start.
  NewEpoch();
  ForgetOwnMoves();
  const std::shared_ptr<RoomModel> room = RoomRecord();
  GameAction start(static_cast<std::int32_t>(room->GameMoves.size()), 0,
                   std::string(MoveActionName(MoveAction::START_GAME)), BuildStartGameInfos(infos));
  ownMoves_.insert(start.Id);
  // A copy for moveApplied, since the original is moved into the send.
  const GameAction written = start;
  std::weak_ptr<int> alive = alive_;
  // Taken as a reference of its own so the send's callback can reach the queue without going
  // through this object, which may be gone by then; alive is checked on the main thread.
  engine::MainThreadQueue& mainThread = room_.MainThread();
  Task<void> send = room_.Network().SendNextVeskGameMove(
      code, std::move(start), [this, alive, &mainThread](bool, std::shared_ptr<RoomModel>) {
        mainThread.Enqueue([this, alive] {
          if (!alive.expired()) SetStartButtonsInteractable(true);
        });
      });
  co_await send;

  // The owner always plays first.
  const std::size_t firstTurnSeat = FirstTurnSeat(seats, std::to_string(room_.UserUid()));
  SetUpGame(std::move(seats), std::move(infos.deck), firstTurnSeat);
  moveApplied.Invoke(written, true);
  ShowDealtGame();
}

// Shared by the owner's start and the replay, so both deal from the same seats, deck and first
// seat.
void CardGame::SetUpGame(std::vector<GamePlayer> seats, std::vector<std::int32_t> deck,
                         std::size_t firstTurnSeat) {
  room_.PopulateChatsVariables(static_cast<int>(seats.size()));
  table.StartGame(std::move(seats), std::move(deck), room_.UserUid(), firstTurnSeat);
  // The tiles follow the seats; whoever is in the channel but not seated
  // keeps a tile after them.
  std::vector<std::uint32_t>& listOfUsers = room_.ListOfUsers();
  std::vector<std::uint32_t> ordered;
  // With seats 11 and 12 and users 12, 30, 11 the new order is 11, 12, 30. The list is the room's
  // own and is replaced in place before the video views adapt to it.
  for (const GamePlayer& seat : table.usersOrder) ordered.push_back(seat.AgoraId);
  for (const std::uint32_t uid : listOfUsers) {
    if (std::find(ordered.begin(), ordered.end(), uid) == ordered.end()) ordered.push_back(uid);
  }
  listOfUsers = std::move(ordered);
  room_.AdaptVideoStreamingToViews();
}

// The hands are already dealt in the table; the timers merely stagger their display, the seventh
// card appearing after 0.6 seconds. A local turn opens at once and does not wait for them.
void CardGame::ShowDealtGame() {
  presentation_.ShowDeal(table.lastCardPlayed);
  room_.PlaySound(1);
  if (const GamePlayer* local = table.LocalPlayer()) {
    for (std::size_t i = 0; i < local->CardsData.size(); ++i) {
      const CardModel model = table.Card(local->CardsData[i]);
      const int cardNumber = static_cast<int>(i);
      Platform().Timers().After(kDealCardSeconds * static_cast<double>(i),
                                Guard([this, model, cardNumber] {
                                  presentation_.AddCardToPlayerHand(model, nullptr, cardNumber);
                                }),
                                Elements().playingState);
    }
  }
  presentation_.UpdateCardPlayersCounter();
  presentation_.UpdatePlayerTurnVisual();
  if (table.IsLocalTurn()) TurnWasActivated();
}

// Each path has to end in CompleteMove, now or from a later callback, because the move stays at
// the head of the queue until then. Unknown, own and refused moves are completed as not applied.
void CardGame::PlayGameAction(GameAction action) {
  const std::optional<MoveAction> parsed = ParseMoveAction(action.Action);
  if (!parsed) {
    Log().Warning("Skipping move " + std::to_string(action.Id) + ": \"" + action.Action +
                  "\" is no move of the game");
    CompleteMove(false);
    return;
  }
  // Tested before the table's check: the table already contains this move's effect, so checking it
  // again would judge it against the wrong state.
  if (ownMoves_.contains(action.Id)) {
    // Applied when this device wrote it.
    CompleteMove(false);
    return;
  }
  if (const auto problem = table.CheckReplayedMove(*parsed, action.CardId)) {
    Log().Warning("Skipping move " + std::to_string(action.Id) + " (" + action.Action +
                  "): " + *problem);
    CompleteMove(false);
    return;
  }
  switch (*parsed) {
    case MoveAction::START_GAME:
      ReplayStartGame(action);
      return;
    case MoveAction::PLAY_CARD:
      // On success the move is not completed here, as removeQueue is passed as true; a refusal has
      // to release the queue itself.
      if (!CardWasPlayed(table.Card(action.CardId), kReplayPosition, false, true, nullptr)) {
        Log().Warning("Skipping move " + std::to_string(action.Id) + ": card " +
                      std::to_string(action.CardId) + " cannot be played here");
        CompleteMove(false);
      }
      return;
    case MoveAction::DRAW1:
      // The table draws when the card's flight has ended, not when the move is read. The turn
      // stays where it is, since the pass that follows is a move of its own.
      Platform().Timers().After(0, Guard([this] {
                                  OpponentDrawsCard(Guard([this] {
                                    table.DrawCard(table.currentTurnIndex);
                                    presentation_.UpdateCardPlayersCounter();
                                    CompleteMove();
                                  }));
                                }),
                                Elements().playingState);
      return;
    case MoveAction::SKIPPED_TURN:
      table.ignoreEffectsForThisTurn = true;
      presentation_.UpdateCardPlayersCounter();
      // Completed before the turn changes, because a local turn opening next may write moves at
      // once.
      CompleteMove();
      TriggerNextTurn();
      return;
    case MoveAction::DRAW_CARDS_AND_SKIP_TURN:
    case MoveAction::DRAW2_AND_SKIP_TURN:
    case MoveAction::DRAW4_AND_SKIP_TURN:
      ReplayDraws(table.BeginDrawAndSkip(*parsed));
      return;
  }
}

// Four cards start at 0, 0.25, 0.5 and 0.75 seconds, and each joins the hand when its flight ends.
// The last one completes the move and passes the turn; a count of zero does both immediately.
void CardGame::ReplayDraws(std::int32_t count) {
  if (count <= 0) {
    CompleteMove();
    TriggerNextTurn();
    return;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    const bool last = i == count - 1;
    Platform().Timers().After(kStackDrawSeconds * i, Guard([this, last] {
                                OpponentDrawsCard(Guard([this, last] {
                                  table.DrawCard(table.currentTurnIndex);
                                  presentation_.UpdateCardPlayersCounter();
                                  if (!last) return;
                                  CompleteMove();
                                  TriggerNextTurn();
                                }));
                              }),
                              Elements().playingState);
  }
}

// The infos are parsed before anything is reset, so a refused start leaves the present game as it
// was.
void CardGame::ReplayStartGame(const GameAction& action) {
  std::string error;
  std::optional<StartGameInfos> infos = ParseStartGameInfos(action.Infos, error);
  if (!infos) {
    Log().Warning("Skipping move " + std::to_string(action.Id) + " (StartGame): " + error);
    CompleteMove(false);
    return;
  }
  NewEpoch();
  ForgetOwnMoves();
  std::vector<GamePlayer> seats;
  for (const std::uint32_t uid : infos->seats) {
    const std::optional<PlayersData> entry = PlayerEntry(uid);
    // A uid without a room entry keeps its seat under an empty name. Dropping it would shift the
    // later seats and deal different hands from the writer's.
    seats.emplace_back(uid, entry ? entry->Name : std::string(), 0, false,
                       std::vector<std::int32_t>{});
  }
  const std::shared_ptr<RoomModel> room = RoomRecord();
  const PlayersData* owner = room->Players.Find(room->RoomOwner);
  const std::size_t firstTurnSeat =
      owner != nullptr ? FirstTurnSeat(seats, owner->AgoraID) : FirstTurnSeat(seats, std::nullopt);
  SetUpGame(std::move(seats), std::move(infos->deck), firstTurnSeat);
  // Completed once the table is set up but before the deal is shown, since showing it can open the
  // local player's turn.
  CompleteMove();
  ShowDealtGame();
}

}  // namespace vesk
