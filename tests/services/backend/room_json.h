/*
 * Builds the JSON values that tests write as a room and as a player's entry in it.
 */
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vesk::testing {

// A room as the app creates it: owner is its only player.
inline nlohmann::ordered_json NewRoom(const std::string& code, const std::string& owner) {
  // The doubled braces around owner matter: a list of one pair becomes an object keyed by owner,
  // while a single pair would become a two-element array.
  return nlohmann::ordered_json{
      {"RoomName", code},
      {"Players",
       {{owner, {{"Name", "Mira"}, {"Id", owner}, {"AgoraID", "none"}, {"Active", false}}}}},
      {"GameMoves", nlohmann::ordered_json::array()},
      {"RoomOwner", owner},
      {"RoomState", "waiting"},
      {"Scores", {{owner, {{"Score", 0}, {"Name", "Mira"}}}}},
      {"GamesPlayed", 0},
      {"Games", nlohmann::ordered_json::array()}};
}

// A uid of "abcdef" is named "P-abcd"; one shorter than four characters is used whole.
inline nlohmann::ordered_json PlayerEntry(const std::string& uid) {
  return nlohmann::ordered_json{
      {"Name", "P-" + uid.substr(0, 4)}, {"Id", uid}, {"AgoraID", "none"}, {"Active", false}};
}

}  // namespace vesk::testing
