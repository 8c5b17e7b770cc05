#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "game/game_table.h"
#include "records/records.h"

namespace vesk {

class RoomSession;

namespace testing {

// Compares the tables of every device of a party after each move: seats,
// hands, card counts, draw pile, active card, direction, draw stack, turn,
// the served effect, the turn's draws and the winner must be the same on
// every device that has applied the move, and no device may apply a move
// twice. Names the first field and move where two devices differ.
class ReplicationCheck {
 public:
  ReplicationCheck() = default;
  ReplicationCheck(const ReplicationCheck&) = delete;
  ReplicationCheck& operator=(const ReplicationCheck&) = delete;

  // Listens to the moves `session` applies, as device number `device`; a
  // session that outlives the check (a phone's last frames) records nothing.
  void Attach(std::size_t device, RoomSession& session);
  // Device `device` has applied `move`; `table` is its table right after.
  void Record(std::size_t device, const GameAction& move, const GameTable& table);

  // Empty while every device agrees.
  const std::string& FirstDifference() const { return firstDifference_; }
  // How many device tables were compared with another device's.
  std::size_t Comparisons() const { return comparisons_; }

 private:
  // The first field where two tables differ, described; empty if none.
  static std::string Difference(const GameTable& a, const GameTable& b);

  // Per device: the number of games it has started (its StartGame replays).
  std::map<std::size_t, int> games_;
  // The first table of each move, by (game, move id), with its device.
  std::map<std::pair<int, std::int32_t>, std::pair<std::size_t, GameTable>> first_;
  // Per device, the (game, move id) pairs it has applied.
  std::map<std::size_t, std::set<std::pair<int, std::int32_t>>> applied_;
  std::string firstDifference_;
  std::size_t comparisons_ = 0;
  // What the listeners hold of the check: gone with it.
  std::shared_ptr<ReplicationCheck*> self_ = std::make_shared<ReplicationCheck*>(this);
};

}  // namespace testing
}  // namespace vesk
