/*
 * Checks that the devices of a party hold the same table after the same move. Attach hooks Record
 * to a session's moveApplied, and Record files the move under its game and id. The first device to
 * report a move leaves a copy of its table as the reference, and later reports of that move are
 * held against it by Difference. Only the first fault found is kept as text, because later ones
 * tend to follow from it.
 */
#include "tests/support/replication_check.h"

#include <sstream>

#include "room/room_session.h"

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

std::string Versus(std::int64_t a, std::int64_t b) {
  return std::to_string(a) + " vs " + std::to_string(b);
}

}  // namespace

void ReplicationCheck::Attach(std::size_t device, RoomSession& session) {
  // The weak pointer locks only while the check exists, since self_ is its sole lasting owner; a
  // listener called later does nothing.
  session.moveApplied.AddListener([self = std::weak_ptr<ReplicationCheck*>(self_), device,
                                    &session](const GameAction& move, bool) {
    if (const auto check = self.lock()) (*check)->Record(device, move, session.Table());
  });
}

std::string ReplicationCheck::Difference(const GameTable& a, const GameTable& b) {
  // Must come first: the loop below uses the seat numbers of a to index b.
  if (a.usersOrder.size() != b.usersOrder.size()) {
    return "the number of seats: " + Versus(std::ssize(a.usersOrder), std::ssize(b.usersOrder));
  }
  for (std::size_t i = 0; i < a.usersOrder.size(); ++i) {
    const GamePlayer& x = a.usersOrder[i];
    const GamePlayer& y = b.usersOrder[i];
    const std::string seat = "seat " + std::to_string(i);
    if (x.AgoraId != y.AgoraId) return "the uid of " + seat + ": " + Versus(x.AgoraId, y.AgoraId);
    // The order in the hand counts too: [3,7] and [7,3] differ.
    if (x.CardsData != y.CardsData) {
      return "the hand of " + seat + ": " + Text(x.CardsData) + " vs " + Text(y.CardsData);
    }
    if (x.CardCount != y.CardCount) {
      return "the card count of " + seat + ": " + Versus(x.CardCount, y.CardCount);
    }
  }
  // Only the sizes are named, so two piles of equal size in another order read as, say, "40 vs 40
  // cards".
  if (a.deckList != b.deckList) {
    return "the draw pile (" + std::to_string(a.deckList.size()) + " vs " +
           std::to_string(b.deckList.size()) + " cards)";
  }
  if (a.lastCardPlayed.Id != b.lastCardPlayed.Id) {
    return "the active card: " + Versus(a.lastCardPlayed.Id, b.lastCardPlayed.Id);
  }
  if (a.turnIncreaser != b.turnIncreaser) {
    return "the direction: " + Versus(a.turnIncreaser, b.turnIncreaser);
  }
  if (a.cardsToDrawStack != b.cardsToDrawStack) {
    return "the draw stack: " + Versus(a.cardsToDrawStack, b.cardsToDrawStack);
  }
  if (a.currentTurnIndex != b.currentTurnIndex) {
    return "the turn: " + Versus(a.currentTurnIndex, b.currentTurnIndex);
  }
  if (a.ignoreEffectsForThisTurn != b.ignoreEffectsForThisTurn) {
    return "the served effect: " + Versus(a.ignoreEffectsForThisTurn, b.ignoreEffectsForThisTurn);
  }
  if (a.drawsThisTurn != b.drawsThisTurn) {
    return "the draws of this turn: " + Versus(a.drawsThisTurn, b.drawsThisTurn);
  }
  if (a.playerThatHasWonGameIndex != b.playerThatHasWonGameIndex) {
    return "the winner: " + Versus(a.playerThatHasWonGameIndex, b.playerThatHasWonGameIndex);
  }
  return {};
}

void ReplicationCheck::Record(std::size_t device, const GameAction& move, const GameTable& table) {
  int& game = games_[device];
  // Counted before the key is made, so StartGame belongs to the game it opens, and a move id that
  // comes again in a later game gets a key of its own.
  if (move.Action == "StartGame") ++game;
  const auto key = std::make_pair(game, move.Id);
  const std::string where = "move " + std::to_string(move.Id) + " (" + move.Action + ") of game " +
                            std::to_string(game) + ": device " + std::to_string(device);
  // insert reports false in second when this device already has the key.
  if (!applied_[device].insert(key).second && firstDifference_.empty()) {
    firstDifference_ = where + " applied it twice";
  }
  // Copies the table only when the key is new; otherwise found is the reference left by an earlier
  // report.
  const auto [found, inserted] = first_.try_emplace(key, device, table);
  if (inserted) return;
  // Counted before the return below, so the number keeps growing after a difference has been
  // found.
  ++comparisons_;
  if (!firstDifference_.empty()) return;
  const std::string difference = Difference(found->second.second, table);
  if (difference.empty()) return;
  firstDifference_ =
      where + " and device " + std::to_string(found->second.first) + " differ in " + difference;
}

}  // namespace vesk::testing
