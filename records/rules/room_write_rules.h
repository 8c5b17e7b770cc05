#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "game/game_action.h"
#include "records/rules/record_shapes.h"
#include "records/rules/referee.h"

namespace vesk {

// What a write the rules let through changes in the rules' own state once
// it is stored.
enum class WriteEffect {
  NONE,
  MOVE,             // the move goes on the referee's table
  RESULT_RECORDED,  // the winner's result is in the room's games
  PRIZE_PAID,       // the winner's prize is in its score
  GAME_COUNTED,     // the game is counted
};

// One write at or below gameRooms/{code}, as the rules see it.
struct RoomWrite {
  RoomWrite(std::string_view uid, const std::string& code, const StoredJson* room,
            std::span<const std::string> below, const StoredJson& value, Referee* referee)
      : uid(uid), code(code), room(room), below(below), value(value), referee(referee) {}

  std::string_view uid;
  const std::string& code;
  // The stored room; null when no room has this code.
  const StoredJson* room;
  // The path's keys below the room.
  std::span<const std::string> below;
  // In stored form; null for a removal.
  const StoredJson& value;
  // Null: moves are not refereed.
  Referee* referee;

  // Set by the rule that lets the write through.
  WriteEffect effect = WriteEffect::NONE;
  std::optional<GameAction> move;
  RefereedGame* game = nullptr;

  // The room's game on the referee's table; null without a referee or room.
  RefereedGame* Game();
};

// Why the write may not be made, or nothing; see the table in the source.
std::optional<std::string> CheckRoomWrite(RoomWrite& write);

}  // namespace vesk
