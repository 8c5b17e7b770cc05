#include "tests/support/replication_check.h"

#include <algorithm>
#include <sstream>

#include "room_screen/card_game.h"

namespace vesk::testing {

namespace {

template <class T>
std::string Text(const std::vector<T>& values) {
  std::ostringstream out;
  out << "[";
  for (std::size_t i = 0; i < values.size(); ++i) out << (i ? "," : "") << values[i];
  out << "]";
  return out.str();
}

}  // namespace

void ReplicationCheck::Attach(std::size_t device, CardGame& game) {
  game.moveApplied.AddListener(
      [this, device, &game](const GameAction& move, bool) { Record(device, move, game.Table()); });
}

ReplicationCheck::Snapshot ReplicationCheck::Take(const GameTable& table) {
  Snapshot snapshot;
  const std::size_t seats = table.usersOrder.size();
  std::size_t start = 0;
  for (std::size_t i = 1; i < seats; ++i) {
    if (table.usersOrder[i].AgoraId < table.usersOrder[start].AgoraId) start = i;
  }
  for (std::size_t k = 0; k < seats; ++k) {
    const std::size_t seat = (start + k) % seats;
    snapshot.seats.push_back(table.usersOrder[seat].AgoraId);
    snapshot.hands.push_back(table.usersOrder[seat].CardsData);
    snapshot.counts.push_back(table.SeatCardCount(seat));
  }
  snapshot.pile = table.deckList;
  snapshot.activeCard = table.lastCardPlayed.Id;
  snapshot.direction = table.turnIncreaser;
  snapshot.drawStack = table.cardsToDrawStack;
  return snapshot;
}

std::string ReplicationCheck::Difference(const Snapshot& a, const Snapshot& b) {
  if (a.seats != b.seats) return "the seats: " + Text(a.seats) + " vs " + Text(b.seats);
  for (std::size_t i = 0; i < a.seats.size(); ++i) {
    const std::string seat = std::to_string(a.seats[i]);
    if (a.hands[i] != b.hands[i]) {
      return "the hand of seat " + seat + ": " + Text(a.hands[i]) + " vs " + Text(b.hands[i]);
    }
    if (a.counts[i] != b.counts[i]) {
      return "the card count of seat " + seat + ": " + std::to_string(a.counts[i]) + " vs " +
             std::to_string(b.counts[i]);
    }
  }
  if (a.pile != b.pile) {
    return "the draw pile (" + std::to_string(a.pile.size()) + " vs " +
           std::to_string(b.pile.size()) + " cards)";
  }
  if (a.activeCard != b.activeCard) {
    return "the active card: " + std::to_string(a.activeCard) + " vs " +
           std::to_string(b.activeCard);
  }
  if (a.direction != b.direction) {
    return "the direction: " + std::to_string(a.direction) + " vs " + std::to_string(b.direction);
  }
  if (a.drawStack != b.drawStack) {
    return "the draw stack: " + std::to_string(a.drawStack) + " vs " + std::to_string(b.drawStack);
  }
  return {};
}

void ReplicationCheck::Record(std::size_t device, const GameAction& move, const GameTable& table) {
  int& game = games_[device];
  if (move.Action == "StartGame") ++game;
  const auto key = std::make_pair(game, move.Id);
  const std::string where = "move " + std::to_string(move.Id) + " (" + move.Action + ") of game " +
                            std::to_string(game) + ": device " + std::to_string(device);
  if (!applied_[device].insert(key).second && firstDifference_.empty()) {
    firstDifference_ = where + " applied it twice";
  }
  Snapshot snapshot = Take(table);
  const auto [found, inserted] = first_.try_emplace(key, device, snapshot);
  if (inserted) return;
  ++comparisons_;
  if (!firstDifference_.empty()) return;
  const std::string difference = Difference(found->second.second, snapshot);
  if (difference.empty()) return;
  firstDifference_ =
      where + " and device " + std::to_string(found->second.first) + " differ in " + difference;
}

}  // namespace vesk::testing
