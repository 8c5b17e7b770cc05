#pragma once

#include <string_view>

#include "records/records.h"

namespace vesk {

// The player map to write over the stored one when a client marks the
// players of its local record active (game start) or inactive (reset).
//
// The write replaces the whole map, and the local record may be a
// notification behind: a player whose join landed meanwhile is missing from
// it, a player who left is still in it, and another player's video uid may be
// older. So the written map is the stored map in its stored order, with
// "Active" taken from the local record for every player it holds: nobody who
// joined is erased, nobody who left comes back, and the only change others see
// is the one the writer meant. The writer's own entry is kept even when the
// stored map has lost it, since the writer is plainly still in the room.
OrderedMap<PlayersData> MergePlayerMaps(const OrderedMap<PlayersData>& stored,
                                        const OrderedMap<PlayersData>& local,
                                        std::string_view writerId);

}  // namespace vesk
