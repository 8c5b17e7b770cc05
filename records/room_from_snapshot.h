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
// hold a whole room (no value, a required key missing, a container of the
// wrong kind, two players with one Id) gives no room and says why in error;
// odd numbers never fail, they read as 0. The raw "Games" goes to the warning
// log.
std::optional<RoomModel> RoomModelFromSnapshot(const backend_client::Snapshot& snapshot,
                                               engine::Log& log, std::string& error);

// The player map stored at gameRooms/{code}/Players, read the way a room
// reads it; nothing stored is an empty map.
std::optional<OrderedMap<PlayersData>> PlayersFromSnapshot(const backend_client::Snapshot& snapshot,
                                                           std::string& error);

}  // namespace vesk
