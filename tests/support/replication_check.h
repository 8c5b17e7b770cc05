#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backend/records.h"
#include "game/game_table.h"

namespace vesk {

class CardGame;

namespace testing {

// Compares the tables of every device of a party after each move: the seats
// (up to rotation), hands, card counts, draw pile, active card, direction
// and draw stack must be the same on every device that has applied the
// move, and no device may apply a move twice. Names the first field and
// move where two devices differ.
class ReplicationCheck {
 public:
  // Listens to the moves `game` applies, as device number `device`.
  void Attach(std::size_t device, CardGame& game);
  // Device `device` has applied `move`; `table` is its table right after.
  void Record(std::size_t device, const GameAction& move, const GameTable& table);

  // Empty while every device agrees.
  const std::string& FirstDifference() const { return firstDifference_; }
  // How many device tables were compared with another device's.
  std::size_t Comparisons() const { return comparisons_; }

 private:
  // A table in a form every device shares: seats rotated to start at the
  // lowest uid.
  struct Snapshot {
    std::vector<std::uint32_t> seats;
    std::vector<std::vector<std::int32_t>> hands;
    std::vector<std::int32_t> counts;
    std::vector<std::int32_t> pile;
    std::int32_t activeCard = -1;
    int direction = 0;
    std::int32_t drawStack = 0;
  };
  static Snapshot Take(const GameTable& table);
  // The first field where two snapshots differ, described; empty if none.
  static std::string Difference(const Snapshot& a, const Snapshot& b);

  // Per device: the number of games it has started (its StartGame replays).
  std::map<std::size_t, int> games_;
  // The first snapshot of each move, by (game, move id), with its device.
  std::map<std::pair<int, std::int32_t>, std::pair<std::size_t, Snapshot>> first_;
  // Per device, the (game, move id) pairs it has applied.
  std::map<std::size_t, std::set<std::pair<int, std::int32_t>>> applied_;
  std::string firstDifference_;
  std::size_t comparisons_ = 0;
};

}  // namespace testing
}  // namespace vesk
