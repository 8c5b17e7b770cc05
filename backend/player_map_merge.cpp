/*
 * Walks a copy of the stored map, so membership and order come from there and the local map
 * supplies only flags and, at most, the writer's entry.
 */
#include "backend/player_map_merge.h"

#include <string>

namespace vesk {

OrderedMap<PlayersData> MergePlayerMaps(const OrderedMap<PlayersData>& stored,
                                        const OrderedMap<PlayersData>& local,
                                        std::string_view writerId) {
  OrderedMap<PlayersData> merged = stored;
  for (auto& [id, player] : merged) {
    if (const PlayersData* known = local.Find(id)) player.Active = known->Active;
  }
  // A writer missing from both maps is not added; one restored here brings its whole local entry,
  // not just Active.
  if (const PlayersData* writer = local.Find(writerId); writer && !merged.Contains(writerId)) {
    merged.Set(std::string(writerId), *writer);
  }
  return merged;
}

}  // namespace vesk
