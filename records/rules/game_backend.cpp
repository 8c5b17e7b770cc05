/*
 * Puts the backend's settings together, with new rules and housekeeping objects on each call, so
 * idle times start from nothing for each service.
 */
#include "records/rules/game_backend.h"

#include <memory>
#include <utility>

#include "records/rules/idle_rooms.h"
#include "records/rules/room_rules.h"

namespace vesk {

services::backend::ServiceSettings GameBackendSettings(std::filesystem::path dataFolder) {
  services::backend::ServiceSettings settings;
  settings.rules = std::make_shared<RoomRules>();
  settings.housekeeping = IdleRooms();
  settings.dataFolder = std::move(dataFolder);
  return settings;
}

}  // namespace vesk
