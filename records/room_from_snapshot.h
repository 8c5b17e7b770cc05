#pragma once

#include <optional>
#include <string>

#include "records/records.h"
#include "platform/backend/snapshot.h"

namespace vesk {

namespace engine {
class Log;
}

// Builds a room from a snapshot of gameRooms/{code}. A snapshot that does not
// hold a room (no value, its name, owner or state missing, a container of the
// wrong kind) gives no room and says why in error. A player, score or game
// entry that does not read is left out, a move that does not read stays in
// its place as a move of no name; each with a warning. Odd numbers never
// fail, they read as 0. The raw "Games" goes to the warning log.
std::optional<RoomModel> RoomModelFromSnapshot(const backend_client::Snapshot& snapshot,
                                               engine::Log& log, std::string& error);

// The player map stored at gameRooms/{code}/Players of room roomName, read
// the way a room reads it; nothing stored is an empty map.
std::optional<OrderedMap<PlayersData>> PlayersFromSnapshot(const backend_client::Snapshot& snapshot,
                                                           const std::string& roomName,
                                                           engine::Log& log, std::string& error);

}  // namespace vesk
