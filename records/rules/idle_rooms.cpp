/*
 * Lists the rooms that have gone a whole lifetime without a connected player; removing them is
 * left to the caller. Each call rebuilds the record of last visits from the tree, so idle time
 * adds up only when the same object is called repeatedly.
 */
#include "records/rules/idle_rooms.h"

namespace vesk {

namespace {

using services::backend::Json;

// Players are stored under their account ids.
bool AnyPlayerConnected(const Json& room, const std::set<std::string>& connected) {
  if (!room.is_object()) return false;
  const auto players = room.find("Players");
  if (players == room.end() || !players->is_object()) return false;
  for (const auto& [accountId, entry] : players->items()) {
    if (connected.contains(accountId)) return true;
  }
  return false;
}

}  // namespace

std::vector<services::backend::TreePath> IdleRooms::operator()(
    const services::backend::JsonTree& tree, const std::set<std::string>& connected,
    Clock::time_point now) {
  std::vector<services::backend::TreePath> idle;
  std::unordered_map<std::string, Clock::time_point> visited;
  const Json* rooms = tree.Find({"gameRooms"});
  if (rooms && rooms->is_object()) {
    for (const auto& [code, room] : rooms->items()) {
      const auto seen = lastVisited_.find(code);
      const Clock::time_point last =
          AnyPlayerConnected(room, connected) || seen == lastVisited_.end() ? now : seen->second;
      if (now - last >= lifetime_) {
        // A room listed here leaves the record: were it still in the tree at the next call, it
        // would count as newly seen and its lifetime would start over.
        idle.push_back({"gameRooms", code});
      } else {
        visited.emplace(code, last);
      }
    }
  }
  // Rooms gone from the tree are forgotten with it.
  lastVisited_ = std::move(visited);
  return idle;
}

}  // namespace vesk
