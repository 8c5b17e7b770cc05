/*
 * Counts the points left in the hands when a game ends, orders and ranks them, and builds the
 * texts that show them. The count walks the seats from the one after the winner back to the
 * winner, and ranking returns positions instead of scores so that a caller can look up the
 * matching player. The functions share no state.
 */
#include "game/scoring.h"

#include <algorithm>
#include <numeric>

namespace vesk {

std::int32_t CalculateLocalPlayerHandScore(const GamePlayer& player,
                                           const std::vector<CardModel>& listOfCards,
                                           const PointTable& valueOfCards) {
  std::int32_t points = 0;
  for (std::int32_t id : player.CardsData) {
    // The id is itself the index into listOfCards, so it must be a valid position there. A value
    // the table lacks adds 0.
    points += valueOfCards.Find(listOfCards[id].Value).value_or(0);
  }
  return points;
}

std::vector<std::size_t> PointsCountOrder(std::size_t seatCount, std::size_t winnerIndex) {
  std::vector<std::size_t> order;
  // A winner outside the table would never equal a seat taken modulo seatCount, so the loop below
  // would not end.
  if (winnerIndex >= seatCount) return order;
  std::size_t seat = winnerIndex;
  do {
    seat = (seat + 1) % seatCount;
    order.push_back(seat);
  } while (seat != winnerIndex);
  return order;
}

std::vector<std::size_t> RankScores(const std::vector<std::int32_t>& scores) {
  std::vector<std::size_t> ranked(scores.size());
  std::iota(ranked.begin(), ranked.end(), 0);
  // Scores 10, 30, 30 rank as positions 1, 2, 0.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });
  return ranked;
}

std::string PointsGainText(std::int32_t points) {
  return "+" + std::to_string(points);
}

std::string LeaderboardNameText(std::string_view name) {
  return "<color=#000000>" + std::string(name) + "</color>";
}

std::string LeaderboardPointsText(std::int32_t points) {
  return "<color=#000000>" + std::to_string(points) + "</color> <color=#aeafb5>points</color>";
}

std::string GameListLabelText(std::size_t position) {
  return "Game " + std::to_string(position + 1);
}

std::string GamesCounterText(std::int32_t gamesPlayed) {
  return "After " + std::to_string(gamesPlayed) + (gamesPlayed < 2 ? " Game" : " Games");
}

}  // namespace vesk
