#include "records/record_json.h"

#include <limits>

namespace vesk {

using nlohmann::ordered_json;

ordered_json ToJson(const PlayersData& player) {
  return {{"Id", player.Id},
          {"Name", player.Name},
          {"AgoraID", player.AgoraID},
          {"Active", player.Active}};
}

ordered_json ToJson(const PlayerScoreData& score) {
  return {{"Score", score.Score}, {"Name", score.Name}};
}

ordered_json ToJson(const GameAction& action) {
  return {{"Id", action.Id},
          {"CardId", action.CardId},
          {"Action", action.Action},
          {"Infos", action.Infos},
          {"InProgress", action.InProgress}};
}

ordered_json ToJson(const RoomModel& room) {
  return {{"RoomName", room.RoomName},           {"Players", ToJson(room.Players)},
          {"GameMoves", ToJson(room.GameMoves)}, {"RoomOwner", room.RoomOwner},
          {"RoomState", room.RoomState},         {"Scores", ToJson(room.Scores)},
          {"GamesPlayed", room.GamesPlayed},     {"Games", ToJson(room.Games)}};
}

ordered_json ToJson(const userProfile& profile) {
  return {{"Username", profile.Username},
          {"GamesWon", profile.GamesWon},
          {"GamesLost", profile.GamesLost}};
}

namespace {

bool ReadCount(const ordered_json& record, const char* key, std::int32_t& count,
               std::string& error) {
  auto field = record.find(key);
  if (field == record.end() || field->is_null()) return true;
  if (!field->is_number_integer() || *field < std::numeric_limits<std::int32_t>::min() ||
      *field > std::numeric_limits<std::int32_t>::max()) {
    error = std::string("The profile's \"") + key + "\" is not a 32-bit integer.";
    return false;
  }
  count = field->get<std::int32_t>();
  return true;
}

}  // namespace

std::optional<userProfile> UserProfileFromJson(std::string_view text, std::string& error) {
  auto record = ordered_json::parse(text, nullptr, false);
  if (record.is_discarded() || !record.is_object()) {
    error = "The profile record is not a JSON object.";
    return std::nullopt;
  }
  userProfile profile;
  if (auto name = record.find("Username"); name != record.end() && !name->is_null()) {
    if (!name->is_string()) {
      error = "The profile's \"Username\" is not a text.";
      return std::nullopt;
    }
    profile.Username = name->get<std::string>();
  }
  if (!ReadCount(record, "GamesWon", profile.GamesWon, error) ||
      !ReadCount(record, "GamesLost", profile.GamesLost, error)) {
    return std::nullopt;
  }
  return profile;
}

}  // namespace vesk
