#pragma once

#include <string>

#include "game/apply_move.h"
#include "game/game_table.h"

namespace vesk {

// The one line under the table that says what the last move did: "Mira
// played a red 7", "Tom drew a card", "Ana answered with +2: 4 to draw".
// Built from what applying the move returned and the table right after it
// (the seats' names, the stack now to draw); the seat `localSeat` is "You".
// A skipped move says nothing (empty).
std::string MoveCaption(const MoveOutcome& outcome, const GameTable& table, int localSeat);

}  // namespace vesk
