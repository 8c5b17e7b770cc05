#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/interfaces.h"
#include "records/current_room.h"
#include "records/records.h"
#include "async/task.h"
#include "platform/backend/database_reference.h"
#include "platform/backend/snapshot.h"

namespace vesk {

class ProfileManager;

namespace backend_client {
class BackendClient;
}

namespace engine {
class Log;
class Platform;
}

// Told once, on a worker thread, with true and the room after an operation's
// last write; never told on failure. Callers move their work to the main
// thread. May be empty.
using RoomResultCallback = std::function<void(bool, RoomSnapshot)>;

// The app's only gateway to the backend: accounts and profiles, the room
// lobby and the game's writes to the current room. Every operation returns a
// task that ends in success or in failure with a message. Room operations
// replace the device's current room (RoomData) with a changed copy, then
// write the changed part of gameRooms/{code}; a move is the exception: it is
// written as one child of the log, and the record shows it only once the
// room's notification brings it.
class NetworkController final : public IController {
 public:
  // What it works with is the device's: its platform (clock, random, log,
  // main-thread queue), its backend client, its current room and its
  // profile manager.
  NetworkController(engine::Platform& platform, backend_client::BackendClient& backend,
                    CurrentRoom& room, ProfileManager& profiles);

  // Nothing is left to set up: everything came with the construction.
  void Init() override;

  // The database root, made on first use (on the main thread).
  const backend_client::DatabaseReference& DBReference();

  // --- accounts ---
  // A new account becomes the signed-in one.
  Task<void> SignUpUser(std::string email, std::string password);
  // The account becomes the signed-in one and the profile takes its display
  // name. A cancelled sign-in changes nothing and is no failure.
  Task<void> SignInUser(std::string email, std::string password);
  Task<void> ForgotPassword(std::string email);
  // Ends the backend sign-in: nobody is signed in afterwards.
  void SignOutUser();
  // Writes the local profile whole at usersdata/{account id}.
  Task<void> PushEntireUserProfile();
  // Reads usersdata/{account id} into the local profile; an account without a
  // profile record keeps the local one, a field that does not read takes its
  // default (with a warning).
  Task<void> PullEntireUserProfile();

  // --- lobby ---
  // 8 random digits, a leading "0" possible; whether the code is free is the
  // create check's business.
  std::string GenerateSixDigitsCode();
  // Fails with "This Room Code is already in use." when the room exists, and
  // with "Task has timed out" when the database has not answered within
  // _taskTimeout ms of frame time.
  Task<void> CreateRoomnInitialCheck(std::string roomName);
  // Writes a new room owned by the signed-in account; RoomData is the
  // caller's to set.
  Task<void> CreateRoomFinalize(std::string roomName, RoomResultCallback roomCreatedResult);
  // Makes the stored room the current one, then fails when it is not waiting
  // or is full. Missing rooms, names that are not room codes and time-outs
  // fail without touching RoomData.
  Task<void> JoinRoomInitialCheck(std::string roomName);
  // Adds the signed-in account to the room the join check has just read.
  Task<void> JoinRoomFinal(std::string roomName, RoomResultCallback roomJoinedResult);
  // Writes the local player's entry of RoomData (after its video uid is known).
  Task<void> UpdatePlayerInRoom(std::string roomName, RoomResultCallback roomUpdatedResult);
  // Removes the local player; a leaving owner hands the room to the first
  // remaining player, the last one out deletes it.
  Task<void> RemovePlayerFromRoom(std::string roomName);
  // Fetches "shareText" into ShareText.
  Task<void> GetShareRoomText();

  // --- game ---
  Task<void> BeginVeskGameFromRoom(std::string roomName, RoomResultCallback gameBeganResult);
  // Writes gameRooms/{code}/GameMoves/{Id}. The service refuses a move whose
  // Id has been written already, so two writers of one Id never lose a move
  // silently: the second write fails.
  Task<void> SendNextVeskGameMove(std::string roomName, GameAction action,
                                  RoomResultCallback moveUpdatedResult);
  Task<void> UpdateRoomScore(std::string roomName, std::int32_t score,
                             RoomResultCallback updatedScoreResult);
  Task<void> UpdateRoomGames(std::string roomName, PlayerScoreData game,
                             RoomResultCallback updatedGamesResult);
  // Never fails on a failed write.
  Task<void> SetRoomToEnding(std::string roomName);
  // Never fails on a failed write and never calls gameResetResult.
  Task<void> ResetGameRoom(std::string roomName, RoomResultCallback gameResetResult,
                           bool increaseGameCount);
  // Never calls closeRoomResult.
  Task<void> CloseGameRoom(std::string roomName, RoomResultCallback closeRoomResult);
  // Writes gameRooms/{code}/Continued/{account}: the local player has seen
  // the leaderboard after game number gamesPlayed and pressed continue.
  Task<void> SendLeaderboardContinue(std::string roomName, std::int32_t gamesPlayed);

  ProfileManager* _profileManager = nullptr;
  // Limits the two initial checks, and nothing else.
  std::int32_t _taskTimeout = 10000;
  // The invitation text, with "{code}" where the room code goes.
  std::string ShareText;

 private:
  CurrentRoom& RoomData() const;
  engine::Log& Log() const;
  backend_client::DatabaseReference RoomReference(const std::string& code);

  // What every room write starts from: the checked room code and, when
  // asked for, the signed-in account.
  struct RoomWrite {
    std::string code;
    std::string accountId;
  };
  // Ready tasks that co_await-ing turns into the flow's value or its end.
  Task<std::string> SignedInAccountId() const;
  Task<std::string> CheckedRoomCode(const std::string& roomName) const;
  Task<RoomWrite> StartRoomWrite(const std::string& roomName, bool needsAccount) const;
  // Replaces the current room with a copy changed by `change`; the copy.
  RoomSnapshot ChangeRoom(const std::function<void(RoomModel&)>& change);

  // Reads gameRooms/{code} and runs check on the read's completion (on the
  // worker thread) unless the time limit has passed first.
  using RoomCheck = std::function<std::optional<Failure>(const backend_client::Snapshot&)>;
  Task<void> CheckRoomInTime(const std::string& code, RoomCheck check);

  // Writes a player map over gameRooms/{code}/Players without erasing
  // entries it does not know about (see MergePlayerMaps).
  Task<void> WritePlayerMap(std::string code, OrderedMap<PlayersData> local);

  // Tells callback, on the worker thread, once write has succeeded.
  void CallBackAfter(const Task<void>& write, RoomResultCallback callback);

  engine::Platform& platform_;
  backend_client::BackendClient& backend_;
  CurrentRoom& room_;
  std::optional<backend_client::DatabaseReference> _dbReference;
};

}  // namespace vesk
