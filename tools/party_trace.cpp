/*
 * Copies a GameTable into one JSON object that keeps its keys in the order they are added. Seats,
 * hands and counts are filled in one pass over usersOrder, so the same index means the same player
 * in all three.
 */
#include "tools/party_trace.h"

namespace vesk::tools {

nlohmann::ordered_json TableJson(const GameTable& table) {
  nlohmann::ordered_json json;
  json["seats"] = nlohmann::ordered_json::array();
  json["hands"] = nlohmann::ordered_json::array();
  json["counts"] = nlohmann::ordered_json::array();
  for (std::size_t seat = 0; seat < table.usersOrder.size(); ++seat) {
    json["seats"].push_back(table.usersOrder[seat].AgoraId);
    json["hands"].push_back(table.usersOrder[seat].CardsData);
    json["counts"].push_back(table.SeatCardCount(seat));
  }
  json["pile"] = table.deckList;
  json["activeCard"] = table.lastCardPlayed.Id;
  json["direction"] = table.turnIncreaser;
  json["drawStack"] = table.cardsToDrawStack;
  const GamePlayer* turn = table.CurrentTurn();
  // Without a current player the key stays, with JSON null as its value.
  json["currentTurn"] = turn != nullptr ? nlohmann::ordered_json(turn->AgoraId) : nullptr;
  return json;
}

}  // namespace vesk::tools
