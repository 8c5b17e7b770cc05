/*
 * Checks the end-of-game arithmetic and texts: what a losing hand is worth, the order in which
 * hands are counted, the ranking and the leaderboard strings. The functions are called with plain
 * values, so no game table is needed, and only the hand test builds the card and point tables.
 */
#include "game/scoring.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(Scoring, HandValueCountsEveryCardByItsValue) {
  const auto cards = BuildCardCatalogue();
  const auto points = BuildPointTable();
  struct Case {
    std::vector<std::int32_t> hand;
    std::int32_t value;
  };
  // By value, the first hand is 40 + 20 + 7 = 67 and the last is 40 + 40 + 0 + 9 = 89.
  const Case cases[] = {
      {{100, 23, 63}, 67},  // black draw4, blue skip, red 7
      {{}, 0},
      {{108, 115, 0, 18}, 89},  // faces count as black cards; blue 0 and 9
  };
  for (const Case& c : cases) {
    // The card count is given as 0 even for full hands, so the score must come from the listed
    // ids.
    const GamePlayer loser(1, "", 0, false, c.hand);
    EXPECT_EQ(CalculateLocalPlayerHandScore(loser, cards, points), c.value);
  }
  EXPECT_EQ(PointsGainText(67), "+67");
  EXPECT_EQ(PointsGainText(0), "+0");
}

TEST(Scoring, CountGoesRoundFromTheSeatAfterTheWinner) {
  // The order starts at winner + 1 and wraps, so the winner comes last.
  EXPECT_EQ(PointsCountOrder(4, 1), (std::vector<std::size_t>{2, 3, 0, 1}));
  EXPECT_EQ(PointsCountOrder(2, 1), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(PointsCountOrder(5, 4), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

TEST(Scoring, RankingIsHighestFirstAndStableForEqualScores) {
  EXPECT_EQ(RankScores({40, 90, 40}), (std::vector<std::size_t>{1, 0, 2}));
  // Seats 1, 2 and 5 tie on 5 points and keep their seat order.
  EXPECT_EQ(RankScores({0, 5, 5, 7, 0, 5}), (std::vector<std::size_t>{3, 1, 2, 5, 0, 4}));
  EXPECT_TRUE(RankScores({}).empty());
}

TEST(Scoring, LeaderboardTexts) {
  EXPECT_EQ(LeaderboardNameText("Ana"), "<color=#000000>Ana</color>");
  EXPECT_EQ(LeaderboardPointsText(90), "<color=#000000>90</color> <color=#aeafb5>points</color>");
  // The index counts from 0 and the label from 1.
  EXPECT_EQ(GameListLabelText(2), "Game 3");
  EXPECT_EQ(GamesCounterText(0), "After 0 Game");
  EXPECT_EQ(GamesCounterText(1), "After 1 Game");
  EXPECT_EQ(GamesCounterText(2), "After 2 Games");
  EXPECT_EQ(GamesCounterText(11), "After 11 Games");
}

}  // namespace
}  // namespace vesk
