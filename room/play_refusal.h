#pragma once

#include <cstdint>
#include <string>

#include "game/game_table.h"

namespace vesk {

// Why seat `seat` may not play `cardId` on its own turn, in the words the
// hand shows the player; empty when the rules (Legal) allow the card. The
// rules decide; the words name what the table asks for at the moment: the
// stacked draw to answer, or the active card's colour and value.
std::string PlayRefusalText(const GameTable& table, int seat, std::int32_t cardId);

}  // namespace vesk
