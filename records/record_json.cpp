/*
 * Writes the records as JSON objects and reads a user profile back from text. A room is put
 * together from the forms of its players, scores and moves through the map and list templates of
 * the header, so a key added to one of those also shows up in every room. Reading goes on past a
 * bad field, so one pass gathers several problems and still returns a profile.
 */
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
  // Continued holds bare numbers, which no ToJson takes, so the map template cannot serve it.
  // Starting from object() makes an empty map {} where a default value would be null.
  ordered_json continued = ordered_json::object();
  for (const auto& [account, game] : room.Continued) continued[account] = game;
  return {{"RoomName", room.RoomName},           {"Players", ToJson(room.Players)},
          {"GameMoves", ToJson(room.GameMoves)}, {"RoomOwner", room.RoomOwner},
          {"RoomState", room.RoomState},         {"Scores", ToJson(room.Scores)},
          {"GamesPlayed", room.GamesPlayed},     {"Games", ToJson(room.Games)},
          {"Continued", std::move(continued)}};
}

ordered_json ToJson(const userProfile& profile) {
  return {{"Username", profile.Username},
          {"GamesWon", profile.GamesWon},
          {"GamesLost", profile.GamesLost}};
}

namespace {

// An absent or null key leaves count as it was, without a problem; 3.0 is no integer to the parser
// and is reported.
void ReadCount(const ordered_json& record, const char* key, std::int32_t& count,
               std::vector<std::string>& problems) {
  auto field = record.find(key);
  if (field == record.end() || field->is_null()) return;
  if (!field->is_number_integer() || *field < std::numeric_limits<std::int32_t>::min() ||
      *field > std::numeric_limits<std::int32_t>::max()) {
    problems.push_back(std::string("\"") + key + "\" is not a 32-bit integer");
    return;
  }
  count = field->get<std::int32_t>();
}

}  // namespace

userProfile UserProfileFromJson(std::string_view text, std::vector<std::string>& problems) {
  userProfile profile;
  // The false turns exceptions off: text that does not parse comes back as a discarded value,
  // tested next.
  auto record = ordered_json::parse(text, nullptr, false);
  if (record.is_discarded() || !record.is_object()) {
    problems.push_back("the record is not a JSON object");
    return profile;
  }
  if (auto name = record.find("Username"); name != record.end() && !name->is_null()) {
    if (name->is_string()) {
      profile.Username = name->get<std::string>();
    } else {
      problems.push_back("\"Username\" is not a text");
    }
  }
  ReadCount(record, "GamesWon", profile.GamesWon, problems);
  ReadCount(record, "GamesLost", profile.GamesLost, problems);
  return profile;
}

}  // namespace vesk
