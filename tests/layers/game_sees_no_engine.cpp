// The rules library reaching for the engine: it must not compile.
#include "game/game_table.h"
#include "platform/engine/math.h"
