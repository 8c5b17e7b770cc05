#include "records/room_from_snapshot.h"

#include <array>
#include <limits>
#include <optional>

#include "records/snapshot_values.h"
#include "platform/engine/log.h"

namespace vesk {

using nlohmann::ordered_json;

namespace {

// A count as the app writes it: a JSON integer that fits 32 bits, not negative.
std::optional<std::int32_t> WholeNumberOf(const ordered_json& value) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= kMax) return static_cast<std::int32_t>(number);
  } else if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= 0 && static_cast<std::uint64_t>(number) <= kMax) {
      return static_cast<std::int32_t>(number);
    }
  }
  return std::nullopt;
}

const ordered_json* Optional(const ordered_json& record, const char* key) {
  auto child = record.find(key);
  return child == record.end() || child->is_null() ? nullptr : &*child;
}

// The children under keys, in that order; gives the first absent key, or
// null when all are there.
template <std::size_t N>
const char* FindAll(const ordered_json& record, const char* const (&keys)[N],
                    std::array<const ordered_json*, N>& children) {
  for (std::size_t i = 0; i < N; ++i) {
    children[i] = Optional(record, keys[i]);
    if (!children[i]) return keys[i];
  }
  return nullptr;
}

// Why an entry is not an object holding keys, or empty when it is one.
template <std::size_t N>
std::string ShapeProblem(const ordered_json& entry, const char* const (&keys)[N],
                         std::array<const ordered_json*, N>& children) {
  if (!entry.is_object()) return "it is not an object";
  if (const char* missing = FindAll(entry, keys, children)) {
    return std::string("it has no \"") + missing + "\"";
  }
  return {};
}

// Reads one room. What the room itself must hold (its name, owner and state,
// its containers of the right kind) fails the record. An entry of one
// account, or one move, that does not read is skipped with a log line: each
// account writes its own entries, and one of them that slipped through the
// service must not make every device drop the room's notifications for good.
// A move that does not read keeps its place in the log as a move of no name,
// which every device skips alike, so the log's positions stay its Ids.
class RoomReader {
 public:
  RoomReader(engine::Log& log, std::string room, std::string& error)
      : log_(log), room_(std::move(room)), error_(error) {}

  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool ReadPlayers(const ordered_json& players, OrderedMap<PlayersData>& into) {
    if (!players.is_object()) return Fail("The room's \"Players\" is not an object.");
    for (const auto& [key, entry] : players.items()) {
      std::array<const ordered_json*, 4> field;
      std::string problem = ShapeProblem(entry, {"Name", "Id", "AgoraID", "Active"}, field);
      if (problem.empty() && !field[3]->is_boolean()) problem = "its \"Active\" is not a boolean";
      if (!problem.empty()) {
        Skip("the player entry \"" + key + "\"", problem);
        continue;
      }
      PlayersData player(TextOf(*field[1]), TextOf(*field[0]), TextOf(*field[2]),
                         field[3]->get<bool>());
      // Of two entries with one Id, the one stored under that Id is the
      // account's own.
      if (player.Id != key && players.contains(player.Id)) {
        Skip("the player entry \"" + key + "\"", "its Id is the key of another entry");
        continue;
      }
      if (into.Contains(player.Id)) {
        Skip("the player entry \"" + key + "\"", "an earlier entry carries its Id");
        continue;
      }
      std::string playerId = player.Id;
      into.Set(std::move(playerId), std::move(player));
    }
    return true;
  }

  bool ReadScores(const ordered_json& scores, OrderedMap<PlayerScoreData>& into) {
    if (!scores.is_object()) return Fail("The room's \"Scores\" is not an object.");
    for (const auto& [key, entry] : scores.items()) {
      if (std::optional<PlayerScoreData> score =
              ReadScore(entry, "the score entry \"" + key + "\"")) {
        into.Set(key, std::move(*score));
      }
    }
    return true;
  }

  bool ReadGames(const ordered_json& games, std::vector<PlayerScoreData>& into) {
    if (!games.is_array()) return Fail("The room's \"Games\" is not a list.");
    for (std::size_t i = 0; i < games.size(); ++i) {
      if (auto game = ReadScore(games[i], "the game result " + std::to_string(i))) {
        into.push_back(std::move(*game));
      }
    }
    return true;
  }

  // Each player writes its own entry, so a container of the wrong kind is
  // skipped like an entry: it fails no room.
  void ReadContinued(const ordered_json& continued, OrderedMap<std::int32_t>& into) {
    if (!continued.is_object()) {
      Skip("\"Continued\"", "it is not an object");
      return;
    }
    for (const auto& [key, game] : continued.items()) {
      const std::optional<std::int32_t> count = WholeNumberOf(game);
      if (!count) {
        Skip("the continue of \"" + key + "\"", "it is not a game count");
        continue;
      }
      into.Set(key, *count);
    }
  }

  bool ReadMoves(const ordered_json& moves, std::vector<GameAction>& into) {
    if (!moves.is_array()) return Fail("The room's \"GameMoves\" is not a list.");
    for (std::size_t i = 0; i < moves.size(); ++i) {
      std::array<const ordered_json*, 4> field;
      const std::string problem =
          ShapeProblem(moves[i], {"Id", "CardId", "Action", "Infos"}, field);
      if (!problem.empty()) {
        Skip("move " + std::to_string(i), problem);
        into.emplace_back(static_cast<std::int32_t>(i), -1, "", "");
        continue;
      }
      into.emplace_back(IntegerOf(*field[0]), IntegerOf(*field[1]), TextOf(*field[2]),
                        TextOf(*field[3]));
    }
    return true;
  }

 private:
  std::optional<PlayerScoreData> ReadScore(const ordered_json& entry, const std::string& what) {
    std::array<const ordered_json*, 2> field;
    const std::string problem = ShapeProblem(entry, {"Name", "Score"}, field);
    if (!problem.empty()) {
      Skip(what, problem);
      return std::nullopt;
    }
    return PlayerScoreData(IntegerOf(*field[1]), TextOf(*field[0]));
  }

  void Skip(const std::string& what, const std::string& problem) {
    log_.Warning("Room " + room_ + ": skipped " + what + ", as " + problem + ".");
  }

  engine::Log& log_;
  const std::string room_;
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
  std::array<const ordered_json*, 3> field;
  if (const char* missing = FindAll(record, {"RoomName", "RoomOwner", "RoomState"}, field)) {
    error = std::string("The room has no \"") + missing + "\".";
    return std::nullopt;
  }
  RoomModel room;
  room.RoomName = TextOf(*field[0]);
  room.RoomOwner = TextOf(*field[1]);
  room.RoomState = TextOf(*field[2]);
  RoomReader reader(log, room.RoomName, error);
  if (const auto* gamesPlayed = Optional(record, "GamesPlayed")) {
    room.GamesPlayed = IntegerOf(*gamesPlayed);
  }
  if (const auto* players = Optional(record, "Players")) {
    if (!reader.ReadPlayers(*players, room.Players)) return std::nullopt;
  }
  if (const auto* scores = Optional(record, "Scores")) {
    if (!reader.ReadScores(*scores, room.Scores)) return std::nullopt;
  }
  if (const auto* games = Optional(record, "Games")) {
    log.Warning("Games of room " + room.RoomName + ": " + SafeDump(*games));
    if (!reader.ReadGames(*games, room.Games)) return std::nullopt;
  }
  if (const auto* moves = Optional(record, "GameMoves")) {
    if (!reader.ReadMoves(*moves, room.GameMoves)) return std::nullopt;
  }
  if (const auto* continued = Optional(record, "Continued")) {
    reader.ReadContinued(*continued, room.Continued);
  }
  return room;
}

std::optional<OrderedMap<PlayersData>> PlayersFromSnapshot(const backend_client::Snapshot& snapshot,
                                                           const std::string& roomName,
                                                           engine::Log& log, std::string& error) {
  OrderedMap<PlayersData> players;
  if (snapshot.exists && !RoomReader(log, roomName, error).ReadPlayers(snapshot.value, players)) {
    return std::nullopt;
  }
  return players;
}

}  // namespace vesk
