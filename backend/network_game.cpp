// The game's writes to the current room: start, moves, scores, results,
// ending, reset and close. Every step after a wait runs on the main thread, so
// the current room is only replaced there.
#include "app/profile_manager.h"
#include "records/current_room.h"
#include "backend/network_controller.h"
#include "backend/player_map_merge.h"
#include "records/record_json.h"
#include "records/room_from_snapshot.h"
#include "platform/engine/main_thread_queue.h"
#include "platform/engine/platform.h"

namespace vesk {

namespace {

// Changes the map in place, so pass it the copy that ChangeRoom hands out, not a record that
// readers may already hold.
void SetActive(OrderedMap<PlayersData>& players, bool active) {
  for (auto& [id, player] : players) player.Active = active;
}

}  // namespace

// Reads the stored players, merges the local ones into them and writes the result over the whole
// map. If the room stores A, B and C while the local copy lists A and B, the merge keeps C. A
// missing account does not stop the write.
Task<void> NetworkController::WritePlayerMap(std::string code, OrderedMap<PlayersData> local) {
  const auto user = _profileManager->signedInUser();
  const std::string writerId = user ? user->uid : std::string();
  backend_client::DatabaseReference players = RoomReference(code).Child("Players");
  Task<backend_client::Snapshot> read = players.GetValue();
  Task<backend_client::Snapshot> stored = co_await Try(read);
  std::string error = stored.Failed() ? stored.Error().message : std::string();
  std::optional<OrderedMap<PlayersData>> current;
  // After this, error holds either the read's message or the reason the players could not be
  // parsed, so one warning covers both cases.
  if (stored.Succeeded()) current = PlayersFromSnapshot(stored.Value(), code, Log(), error);
  if (!current) Log().Warning("Writing the local player map of room " + code + ": " + error);
  // With no readable stored map there is nothing to merge with, and the local map is written as it
  // is.
  const OrderedMap<PlayersData> written =
      current ? MergePlayerMaps(*current, local, writerId) : local;
  Task<void> write = players.SetRawJsonValue(JsonText(written));
  co_await write;
}

Task<void> NetworkController::BeginVeskGameFromRoom(std::string roomName,
                                                    RoomResultCallback gameBeganResult) {
  co_await ResumeOn(platform_.MainThread());
  Task<RoomWrite> start = StartRoomWrite(roomName, false);
  const RoomWrite target = co_await start;

  const RoomSnapshot room = ChangeRoom([](RoomModel& room) { SetActive(room.Players, true); });
  Task<void> players = WritePlayerMap(target.code, room->Players);
  CallBackAfter(players, std::move(gameBeganResult));
  // The state is written only after the player map has succeeded; if the map fails, the flow ends
  // here and the room is not set to "playing".
  co_await players;
  // The local state becomes "playing" with the next notification.
  Task<void> state = RoomReference(target.code).Child("RoomState").SetValue(std::string("playing"));
  co_await state;
}

// Writes the move with Id 7 at gameRooms/{code}/GameMoves/7 and leaves the local record alone. The
// arguments are taken by value because the flow may resume after the caller's own objects are
// gone.
Task<void> NetworkController::SendNextVeskGameMove(std::string roomName, GameAction action,
                                                   RoomResultCallback moveUpdatedResult) {
  co_await ResumeOn(platform_.MainThread());
  Task<RoomWrite> start = StartRoomWrite(roomName, false);
  const RoomWrite target = co_await start;

  // One child per move: a move costs the same at move 300 as at move 1, and a
  // writer whose record is a notification behind cannot drop anybody's move.
  Task<void> write = RoomReference(target.code)
                         .Child("GameMoves")
                         .Child(std::to_string(action.Id))
                         .SetRawJsonValue(JsonText(action));
  // The room passed to the callback may not list this move yet, because the record gets it from
  // the notification.
  CallBackAfter(write, std::move(moveUpdatedResult));
  co_await write;
}

// The score is an amount to add, not a new total: with 30 held, a call with 12 stores 42. A call
// with 0 creates a missing entry or rewrites the held one unchanged, which is how JoinRoomFinal
// uses it.
Task<void> NetworkController::UpdateRoomScore(std::string roomName, std::int32_t score,
                                              RoomResultCallback updatedScoreResult) {
  co_await ResumeOn(platform_.MainThread());
  Task<RoomWrite> start = StartRoomWrite(roomName, true);
  const RoomWrite target = co_await start;

  PlayerScoreData entry;
  // ChangeRoom runs the lambda before it returns, so capturing locals by reference is sound here.
  ChangeRoom([&](RoomModel& room) {
    PlayerScoreData* held = room.Scores.Find(target.accountId);
    if (!held) {
      // A player without an entry starts at 0 under the local profile's name, and the amount is
      // added below as for anyone else.
      held = &room.Scores.Set(target.accountId,
                              PlayerScoreData(0, _profileManager->MainProfile().Username));
    }
    held->Score += score;
    // Copied out because held points into the room's own map, while the write below needs just
    // this one entry.
    entry = *held;
  });
  // Writes this account's child alone, so the scores of other players are not overwritten by the
  // local copy.
  Task<void> write = RoomReference(target.code)
                         .Child("Scores")
                         .Child(target.accountId)
                         .SetRawJsonValue(JsonText(entry));
  CallBackAfter(write, std::move(updatedScoreResult));
  co_await write;
}

Task<void> NetworkController::UpdateRoomGames(std::string roomName, PlayerScoreData game,
                                              RoomResultCallback updatedGamesResult) {
  co_await ResumeOn(platform_.MainThread());
  Task<RoomWrite> start = StartRoomWrite(roomName, false);
  const RoomWrite target = co_await start;

  // Moving game out of the capture is fine because ChangeRoom calls the lambda exactly once.
  const RoomSnapshot room =
      ChangeRoom([&](RoomModel& room) { room.Games.push_back(std::move(game)); });
  // The list is written whole from the changed copy, earlier games included, not as one added
  // child.
  Task<void> write =
      RoomReference(target.code).Child("Games").SetRawJsonValue(JsonText(room->Games));
  CallBackAfter(write, std::move(updatedGamesResult));
  co_await write;
}

// A bad room code still fails the task; what is tolerated is a failure of the write itself.
Task<void> NetworkController::SetRoomToEnding(std::string roomName) {
  co_await ResumeOn(platform_.MainThread());
  Task<RoomWrite> start = StartRoomWrite(roomName, false);
  const RoomWrite target = co_await start;

  // The local record changes before the write and is not rolled back, so this device shows
  // "ending" even when the write fails.
  ChangeRoom([](RoomModel& room) { room.RoomState = "ending"; });
  Task<void> write = RoomReference(target.code).Child("RoomState").SetValue(std::string("ending"));
  Task<void> written = co_await Try(write);
  if (written.Failed())
    Log().Warning("Room " + target.code + " not set to ending: " + written.Error().message);
}

// Resets in four steps: the optional game count, the inactive players, the "waiting" state and the
// empty move log. Each changes the local record first, then waits for its own write through Try,
// so a failure is logged and the next step still runs. Only a refused room code ends the flow
// early.
Task<void> NetworkController::ResetGameRoom(std::string roomName,
                                            [[maybe_unused]] RoomResultCallback gameResetResult,
                                            bool increaseGameCount) {
  co_await ResumeOn(platform_.MainThread());
  Task<RoomWrite> start = StartRoomWrite(roomName, false);
  const RoomWrite target = co_await start;
  const std::string& code = target.code;
  backend_client::DatabaseReference stored = RoomReference(code);
  // Every write of a reset goes on whatever becomes of the one before.
  auto logFailure = [this, &code](const Task<void>& written, const char* what) {
    if (written.Failed()) {
      Log().Warning("Reset of room " + code + ": " + what + " failed: " + written.Error().message);
    }
  };

  // Done before the first wait, so readers on this device see the players inactive while the count
  // is still being written.
  ChangeRoom([](RoomModel& room) { SetActive(room.Players, false); });
  if (increaseGameCount) {
    // The number written comes from the copy this change returned: a record at 2 becomes 3, and 3
    // is stored even if a notification replaces the record meanwhile.
    const RoomSnapshot room = ChangeRoom([](RoomModel& room) { room.GamesPlayed += 1; });
    Task<void> count = stored.Child("GamesPlayed").SetValue(std::int64_t{room->GamesPlayed});
    Task<void> counted = co_await Try(count);
    logFailure(counted, "the game count");
  }
  // Each step changes the record as it is then: a notification may have
  // replaced it while we waited, still showing the players active.
  const RoomSnapshot inactive = ChangeRoom([](RoomModel& room) { SetActive(room.Players, false); });
  Task<void> players = WritePlayerMap(code, inactive->Players);
  Task<void> playersWritten = co_await Try(players);
  logFailure(playersWritten, "the player map");

  ChangeRoom([](RoomModel& room) { room.RoomState = "waiting"; });
  Task<void> state = stored.Child("RoomState").SetValue(std::string("waiting"));
  Task<void> stateWritten = co_await Try(state);
  logFailure(stateWritten, "the state");

  ChangeRoom([](RoomModel& room) { room.GameMoves.clear(); });
  Task<void> moves = stored.Child("GameMoves").RemoveValue();
  Task<void> movesRemoved = co_await Try(moves);
  logFailure(movesRemoved, "the move log");
}

// Stores the number of the game rather than a flag: after game 3 the entry reads 3, so a 2 left
// from the game before can be told apart. A failed write fails the task, but the local entry
// stays.
Task<void> NetworkController::SendLeaderboardContinue(std::string roomName,
                                                      std::int32_t gamesPlayed) {
  co_await ResumeOn(platform_.MainThread());
  Task<RoomWrite> start = StartRoomWrite(roomName, true);
  const RoomWrite target = co_await start;
  ChangeRoom([&](RoomModel& room) { room.Continued.Set(target.accountId, gamesPlayed); });
  Task<void> write = RoomReference(target.code)
                         .Child("Continued")
                         .Child(target.accountId)
                         .SetValue(std::int64_t{gamesPlayed});
  co_await write;
}

// Marks the room closed, then takes the local player out of it. The state needs no account but the
// leave does, so without a signed-in user the room is still marked closed and the task then fails.
Task<void> NetworkController::CloseGameRoom(std::string roomName,
                                            [[maybe_unused]] RoomResultCallback closeRoomResult) {
  co_await ResumeOn(platform_.MainThread());
  Task<RoomWrite> start = StartRoomWrite(roomName, false);
  const RoomWrite target = co_await start;

  ChangeRoom([](RoomModel& room) { room.RoomState = "closed"; });
  Task<void> state = RoomReference(target.code).Child("RoomState").SetValue(std::string("closed"));
  // Waits for the state before leaving, because the leave deletes the whole room when nobody else
  // is stored. A failed state write is logged and does not keep the player in the room.
  Task<void> written = co_await Try(state);
  if (written.Failed())
    Log().Warning("Room " + target.code + " not closed: " + written.Error().message);
  // The room's own name, which the record has from the database.
  Task<void> leave = RemovePlayerFromRoom(RoomData().Get()->RoomName);
  // Unlike the state write, a failure to leave fails the whole task.
  co_await leave;
}

}  // namespace vesk
