// The room lobby: codes, create, join, the local player's entry, leaving and
// the invitation text.
#include <atomic>
#include <limits>
#include <random>

#include "platform/engine/main_thread_queue.h"
#include "app/profile_manager.h"
#include "records/current_room.h"
#include "backend/network_controller.h"
#include "records/record_json.h"
#include "backend/room_code.h"
#include "records/room_from_snapshot.h"
#include "records/snapshot_values.h"
#include "platform/engine/platform.h"

namespace vesk {

namespace {

constexpr std::size_t kRoomCapacity = 5;

// Who takes over a room that `self` left: the first player of the local
// copy who is still in the stored record, else the first one stored; none
// when nobody else is stored.
std::optional<std::string> Heir(const RoomModel& local, const nlohmann::ordered_json& stored,
                                const std::string& self) {
  const auto players = stored.is_object() ? stored.find("Players") : stored.end();
  if (players == stored.end() || !players->is_object()) return std::nullopt;
  for (const auto& [id, player] : local.Players) {
    if (id != self && players->contains(id)) return id;
  }
  for (const auto& [id, player] : players->items()) {
    if (id != self) return id;
  }
  return std::nullopt;
}

}  // namespace

std::string NetworkController::GenerateSixDigitsCode() {
  // A generator of its own for every code, seeded from the device's, so a
  // device with a fixed seed draws the same codes again.
  std::mt19937 generator(static_cast<std::uint32_t>(
      platform_.Random().Range(0, std::numeric_limits<int>::max())));
  std::uniform_int_distribution<int> index(0, 9);
  static constexpr char kDigits[] = "1234567890";
  std::string code(8, '0');
  for (char& digit : code) digit = kDigits[index(generator)];
  return code;
}

Task<void> NetworkController::CheckRoomInTime(const std::string& code, RoomCheck check) {
  // The read and the frame timer race; whichever comes first claims the
  // outcome, and the other then changes nothing. A check that lands after the
  // time-out must not replace RoomData: by then the user may be in another room.
  Promise<void> outcome;
  auto claimed = std::make_shared<std::atomic<bool>>(false);
  Task<backend_client::Snapshot> read = RoomReference(code).GetValue();
  read.OnDone([outcome, claimed, check = std::move(check)](const auto& done) {
    if (claimed->exchange(true)) return;
    if (done.Failed()) {
      outcome.SetFailure(done.Error());
    } else if (std::optional<Failure> refused = check(done.Value())) {
      outcome.SetFailure(std::move(*refused));
    } else {
      outcome.SetValue();
    }
  });
  Task<void> timer = platform_.Timers().Delay(_taskTimeout / 1000.0);
  timer.OnDone([outcome, claimed](const Task<void>& done) {
    if (done.Succeeded() && !claimed->exchange(true)) {
      outcome.SetFailure(Failure{"Task has timed out"});
    }
  });
  return outcome.GetTask();
}

Task<void> NetworkController::CreateRoomnInitialCheck(std::string roomName) {
  Task<std::string> code = CheckedRoomCode(roomName);
  if (code.Failed()) return Task<void>::FromFailure(code.Error());
  return CheckRoomInTime(code.Value(), [](const backend_client::Snapshot& room) {
    return room.exists ? std::optional<Failure>(Failure{"This Room Code is already in use."})
                       : std::nullopt;
  });
}

Task<void> NetworkController::JoinRoomInitialCheck(std::string roomName) {
  static const Failure kNoRoom{"We couldn't find a room with that name."};
  if (!IsRoomCode(roomName)) {
    Log().Warning("No room can be named \"" + roomName + "\".");
    return Task<void>::FromFailure(kNoRoom);
  }
  auto check = [&current = RoomData(),
                &log = Log()](const backend_client::Snapshot& stored) -> std::optional<Failure> {
    if (!stored.exists) return kNoRoom;
    std::string error;
    std::optional<RoomModel> room = RoomModelFromSnapshot(stored, log, error);
    if (!room) {
      log.Error("The room record is unreadable: " + error);
      return Failure{"The room could not be read: " + error};
    }
    auto record = std::make_shared<const RoomModel>(std::move(*room));
    current.Set(record);
    if (record->RoomState != "waiting") return Failure{"This room is currently busy playing."};
    if (record->Players.size() >= kRoomCapacity) return Failure{"This room is currently full."};
    return std::nullopt;
  };
  return CheckRoomInTime(roomName, std::move(check));
}

Task<void> NetworkController::CreateRoomFinalize(std::string roomName,
                                                 RoomResultCallback roomCreatedResult) {
  Task<RoomWrite> start = StartRoomWrite(roomName, true);
  const RoomWrite target = co_await start;
  const std::string& code = target.code;
  const std::string& accountId = target.accountId;
  const std::string& username = _profileManager->MainProfile().Username;

  OrderedMap<PlayersData> players;
  players.Set(accountId, PlayersData(accountId, username, "none", false));
  OrderedMap<PlayerScoreData> scores;
  scores.Set(accountId, PlayerScoreData(0, username));
  auto room = std::make_shared<const RoomModel>(code, accountId, "waiting", std::move(players), std::move(scores),
                                  std::vector<PlayerScoreData>{}, std::vector<GameAction>{}, 0);
  const std::string json = JsonText(*room);
  Log().Info("Creating room " + json);
  Task<void> write = RoomReference(code).SetRawJsonValue(json);
  if (roomCreatedResult) {
    write.OnDone([room, callback = std::move(roomCreatedResult)](const Task<void>& done) {
      if (done.Succeeded()) callback(true, room);
    });
  }
  co_await write;
}

Task<void> NetworkController::JoinRoomFinal(std::string roomName,
                                            RoomResultCallback roomJoinedResult) {
  co_await ResumeOn(platform_.MainThread());
  Task<RoomWrite> start = StartRoomWrite(roomName, true);
  const RoomWrite target = co_await start;
  const std::string& accountId = target.accountId;

  if (RoomData().Get()->Players.Contains(accountId)) {
    Task<void> refused = Task<void>::FromFailure(Failure{"User already in this room."});
    co_await refused;
  }
  const PlayersData entry(accountId, _profileManager->MainProfile().Username, "none", false);
  ChangeRoom([&](RoomModel& room) { room.Players.Set(accountId, entry); });

  Task<void> score = UpdateRoomScore(target.code, 0, nullptr);
  co_await score;
  Task<void> write = RoomReference(target.code)
                         .Child("Players")
                         .Child(accountId)
                         .SetRawJsonValue(JsonText(entry));
  CallBackAfter(write, std::move(roomJoinedResult));
  co_await write;
}

Task<void> NetworkController::UpdatePlayerInRoom(std::string roomName,
                                                 RoomResultCallback roomUpdatedResult) {
  Task<RoomWrite> start = StartRoomWrite(roomName, true);
  const RoomWrite target = co_await start;

  const RoomSnapshot room = RoomData().Get();
  const PlayersData* entry = room->Players.Find(target.accountId);
  if (!entry) {
    Task<void> refused =
        Task<void>::FromFailure(Failure{"The player is not in room " + target.code + "."});
    co_await refused;
  }
  Task<void> write = RoomReference(target.code)
                         .Child("Players")
                         .Child(target.accountId)
                         .SetRawJsonValue(JsonText(*entry));
  CallBackAfter(write, std::move(roomUpdatedResult));
  co_await write;
}

Task<void> NetworkController::RemovePlayerFromRoom(std::string roomName) {
  co_await ResumeOn(platform_.MainThread());
  Task<RoomWrite> start = StartRoomWrite(roomName, true);
  const RoomWrite target = co_await start;
  const std::string& code = target.code;
  const std::string& accountId = target.accountId;

  // Leaving twice (the screen's exit and the app's quit) removes once.
  if (!RoomData().Get()->Players.Contains(accountId)) co_return;
  ChangeRoom([&](RoomModel& room) { room.Players.Erase(accountId); });
  Task<void> removal = RoomReference(code).Child("Players").Child(accountId).RemoveValue();
  co_await removal;

  // Whoever leaves last deletes the room, and an owner hands it to the first
  // player left. Both are decided on the stored record read after the
  // removal, not on the local copy: when two players leave at once, each
  // local copy still lists the other and the room would stay with nobody in
  // it. After a hand-over the record is read once more, as the heir may have
  // left meanwhile.
  for (bool handedOver = false;;) {
    Task<backend_client::Snapshot> read = RoomReference(code).GetValue();
    const backend_client::Snapshot& stored = co_await read;
    const std::optional<std::string> heir = Heir(*RoomData().Get(), stored.value, accountId);
    if (!heir) {
      Task<void> deletion = RoomReference(code).RemoveValue();
      co_await deletion;
      co_return;
    }
    const auto owner = stored.value.find("RoomOwner");
    if (handedOver || owner == stored.value.end() || *owner != accountId) co_return;
    Task<void> handOver = RoomReference(code).Child("RoomOwner").SetValue(*heir);
    co_await handOver;
    handedOver = true;
  }
}

Task<void> NetworkController::GetShareRoomText() {
  // ShareText is read on the main thread, so it is set there too.
  co_await ResumeOn(platform_.MainThread());
  Task<backend_client::Snapshot> read = DBReference().Child("shareText").GetValue();
  const backend_client::Snapshot& stored = co_await read;
  if (!stored.exists) {
    Task<void> failure = Task<void>::FromFailure(Failure{"Cannot retrieve text at this moment."});
    co_await failure;
  }
  ShareText = TextOf(stored.value);
}

}  // namespace vesk
