#pragma once

#include <chrono>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/backend/json_tree.h"
#include "services/backend/tree_path.h"

namespace vesk {

// The app's housekeeping for the service that serves it (set it as
// ServiceSettings::housekeeping): a room none of whose players has been
// connected for the room lifetime is removed. Nothing else ever removes a
// room whose devices were killed mid-game: it stays "playing" with its
// players in it. A room counts as visited when the service first shows it
// here, so a room is removed only after this has watched it stand idle for
// the whole lifetime (after a restart of the service, too).
class IdleRooms {
 public:
  using Clock = std::chrono::system_clock;

  static constexpr std::chrono::seconds kDefaultLifetime = std::chrono::hours(24);

  explicit IdleRooms(std::chrono::seconds lifetime = kDefaultLifetime) : lifetime_(lifetime) {}

  // The rooms to remove now, as paths gameRooms/{code}.
  std::vector<services::backend::TreePath> operator()(const services::backend::JsonTree& tree,
                                                      const std::set<std::string>& connected,
                                                      Clock::time_point now);

 private:
  std::chrono::seconds lifetime_;
  // When each room last had a connected player, by code.
  std::unordered_map<std::string, Clock::time_point> lastVisited_;
};

}  // namespace vesk
