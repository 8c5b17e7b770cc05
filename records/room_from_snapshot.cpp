#include "records/room_from_snapshot.h"

#include <array>

#include "records/snapshot_values.h"
#include "platform/engine/log.h"

namespace vesk {

using nlohmann::ordered_json;

namespace {

// Reads one record kind; each fails with a message naming what is missing.
class RoomReader {
 public:
  explicit RoomReader(std::string& error) : error_(error) {}

  // The children under keys, in that order; fails naming the first absent one.
  template <std::size_t N>
  bool Require(const ordered_json& record, const char* what, const char* const (&keys)[N],
               std::array<const ordered_json*, N>& children) {
    for (std::size_t i = 0; i < N; ++i) {
      children[i] = Optional(record, keys[i]);
      if (!children[i]) return Fail(std::string(what) + " has no \"" + keys[i] + "\".");
    }
    return true;
  }

  static const ordered_json* Optional(const ordered_json& record, const char* key) {
    auto child = record.find(key);
    return child == record.end() || child->is_null() ? nullptr : &*child;
  }

  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool ReadPlayers(const ordered_json& players, OrderedMap<PlayersData>& into) {
    if (!players.is_object()) return Fail("The room's \"Players\" is not an object.");
    for (const auto& [key, entry] : players.items()) {
      if (!entry.is_object()) return Fail("A player entry is not an object.");
      std::array<const ordered_json*, 4> field;
      if (!Require(entry, "A player entry", {"Name", "Id", "AgoraID", "Active"}, field)) {
        return false;
      }
      if (!field[3]->is_boolean()) return Fail("A player entry's \"Active\" is not a boolean.");
      PlayersData player(TextOf(*field[1]), TextOf(*field[0]), TextOf(*field[2]),
                         field[3]->get<bool>());
      if (into.Contains(player.Id))
        return Fail("Two player entries carry the Id " + player.Id + ".");
      std::string playerId = player.Id;
      into.Set(std::move(playerId), std::move(player));
    }
    return true;
  }

  bool ReadScore(const ordered_json& entry, const char* what, PlayerScoreData& into) {
    if (!entry.is_object()) return Fail(std::string(what) + " is not an object.");
    std::array<const ordered_json*, 2> field;
    if (!Require(entry, what, {"Name", "Score"}, field)) return false;
    into = PlayerScoreData(IntegerOf(*field[1]), TextOf(*field[0]));
    return true;
  }

  bool ReadScores(const ordered_json& scores, OrderedMap<PlayerScoreData>& into) {
    if (!scores.is_object()) return Fail("The room's \"Scores\" is not an object.");
    for (const auto& [key, entry] : scores.items()) {
      PlayerScoreData score;
      if (!ReadScore(entry, "A score entry", score)) return false;
      into.Set(key, std::move(score));
    }
    return true;
  }

  bool ReadGames(const ordered_json& games, std::vector<PlayerScoreData>& into) {
    if (!games.is_array()) return Fail("The room's \"Games\" is not a list.");
    for (const auto& entry : games) {
      PlayerScoreData game;
      if (!ReadScore(entry, "A game result entry", game)) return false;
      into.push_back(std::move(game));
    }
    return true;
  }

  bool ReadMoves(const ordered_json& moves, std::vector<GameAction>& into) {
    if (!moves.is_array()) return Fail("The room's \"GameMoves\" is not a list.");
    for (const auto& entry : moves) {
      if (!entry.is_object()) return Fail("A move entry is not an object.");
      std::array<const ordered_json*, 4> field;
      if (!Require(entry, "A move entry", {"Id", "CardId", "Action", "Infos"}, field)) {
        return false;
      }
      into.emplace_back(IntegerOf(*field[0]), IntegerOf(*field[1]), TextOf(*field[2]),
                        TextOf(*field[3]));
    }
    return true;
  }

 private:
  std::string& error_;
};

}  // namespace

std::optional<RoomModel> RoomModelFromSnapshot(const backend_client::Snapshot& snapshot,
                                               engine::Log& log, std::string& error) {
  if (!snapshot.exists) {
    error = "The room does not exist.";
    return std::nullopt;
  }
  const ordered_json& record = snapshot.value;
  if (!record.is_object()) {
    error = "The room record is not an object.";
    return std::nullopt;
  }
  RoomReader reader(error);
  std::array<const ordered_json*, 3> field;
  if (!reader.Require(record, "The room", {"RoomName", "RoomOwner", "RoomState"}, field)) {
    return std::nullopt;
  }
  RoomModel room;
  room.RoomName = TextOf(*field[0]);
  room.RoomOwner = TextOf(*field[1]);
  room.RoomState = TextOf(*field[2]);
  if (const auto* gamesPlayed = reader.Optional(record, "GamesPlayed")) {
    room.GamesPlayed = IntegerOf(*gamesPlayed);
  }
  if (const auto* players = reader.Optional(record, "Players")) {
    if (!reader.ReadPlayers(*players, room.Players)) return std::nullopt;
  }
  if (const auto* scores = reader.Optional(record, "Scores")) {
    if (!reader.ReadScores(*scores, room.Scores)) return std::nullopt;
  }
  if (const auto* games = reader.Optional(record, "Games")) {
    log.Warning("Games of room " + room.RoomName + ": " + SafeDump(*games));
    if (!reader.ReadGames(*games, room.Games)) return std::nullopt;
  }
  if (const auto* moves = reader.Optional(record, "GameMoves")) {
    if (!reader.ReadMoves(*moves, room.GameMoves)) return std::nullopt;
  }
  return room;
}

std::optional<OrderedMap<PlayersData>> PlayersFromSnapshot(const backend_client::Snapshot& snapshot,
                                                           std::string& error) {
  OrderedMap<PlayersData> players;
  if (snapshot.exists && !RoomReader(error).ReadPlayers(snapshot.value, players)) {
    return std::nullopt;
  }
  return players;
}

}  // namespace vesk
