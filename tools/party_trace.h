#pragma once

#include <nlohmann/json.hpp>

#include "game/game_table.h"

namespace vesk::tools {

// A table as a party's trace writes it, one line per device and applied
// move: seats, hands, card counts, the pile, the active card, direction,
// draw stack and whose turn it is.
nlohmann::ordered_json TableJson(const GameTable& table);

}  // namespace vesk::tools
