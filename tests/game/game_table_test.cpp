// The table's own steps: the deal, the first card, the next turn and draws.
#include "game/game_table.h"

#include <gtest/gtest.h>

#include <numeric>

#include "game/start_game.h"
#include "tests/game/table_fixture.h"

namespace vesk::testing {
namespace {

std::vector<std::int32_t> Range(std::int32_t from, std::int32_t downTo) {
  std::vector<std::int32_t> ids;
  for (std::int32_t id = from; id >= downTo; --id) ids.push_back(id);
  return ids;
}

TEST_F(TableTest, DealsBlocksOfSevenFromTheFirstTurn) {
  table.usersOrder.assign(4, GamePlayer());
  std::vector<std::int32_t> deck(kDeckSize);
  std::iota(deck.begin(), deck.end(), 0);
  table.deckList = QuadrupleDeck(deck);  // top card 107
  table.PrepareGame(2);
  EXPECT_EQ(table.usersOrder[2].CardsData, Range(107, 101));
  EXPECT_EQ(table.usersOrder[3].CardsData, Range(100, 94));
  EXPECT_EQ(table.usersOrder[0].CardsData, Range(93, 87));
  EXPECT_EQ(table.usersOrder[1].CardsData, Range(86, 80));
  for (const GamePlayer& seat : table.usersOrder) EXPECT_EQ(seat.CardCount, 7);
  EXPECT_EQ(table.lastCardPlayed.Id, 79);  // yellow "2", the next card down
  EXPECT_EQ(table.deckList.size(), 432u - 29u);
  EXPECT_EQ(table.currentTurnIndex, 2);
}

TEST_F(TableTest, FirstCardSendsActionCardsToTheBottom) {
  // Top down after the deal: eight action or black cards, then red 5.
  const std::vector<std::int32_t> actions = {kBlueDraw2, kBlueSkip, kRedReverse, kRedSkip,
                                             kDraw4,     kWild,     kRedDraw2,   kBlueReverse};
  table.usersOrder.assign(2, GamePlayer());
  table.deckList = {kBlue7, kRed5};
  table.deckList.insert(table.deckList.end(), actions.rbegin(), actions.rend());
  for (int i = 0; i < 14; ++i) table.deckList.push_back(kBlue1);
  table.PrepareGame(0);
  EXPECT_EQ(table.lastCardPlayed.Id, kRed5);
  // Each went under the one before it: from the top down they read in the
  // order they left the top, above the old bottom card.
  std::vector<std::int32_t> expected(actions.rbegin(), actions.rend());
  expected.push_back(kBlue7);
  EXPECT_EQ(table.deckList, expected);
}

TEST_F(TableTest, WinnerIsTheFirstSeatWithAnEmptyHand) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::int32_t>> hands;
    TurnResult result;
    int winner;
  };
  const Case cases[] = {
      {"every hand holds cards", {{kRed7}, {kBlue1}, {kBlue5, kBlue7}}, TurnResult::NEXT_SEAT,
       kNoSeat},
      {"an empty hand", {{kRed7}, {}, {kBlue5}}, TurnResult::WINNER, 1},
  };
  for (const Case& c : cases) {
    SetTable(c.hands, 1, kRed5);
    EXPECT_EQ(table.TriggerNextTurn(), c.result) << c.what;
    EXPECT_EQ(table.playerThatHasWonGameIndex, c.winner) << c.what;
    EXPECT_EQ(table.currentTurnIndex, c.result == TurnResult::WINNER ? 1 : 2) << c.what;
  }
  EXPECT_EQ(GameTable().TriggerNextTurn(), TurnResult::NO_GAME);
}

TEST_F(TableTest, DrawsTakeTheTopCardAndAnEmptyPileGivesNothing) {
  SetTable({{kBlue1}, {kBlue5}}, 1, kRed5);
  EXPECT_EQ(table.DrawCard(1), kRed7);
  EXPECT_EQ(table.usersOrder[1].CardsData, (std::vector<std::int32_t>{kBlue5, kRed7}));
  EXPECT_EQ(table.usersOrder[1].CardCount, 2);
  table.deckList.clear();
  const GameTable before = table;
  EXPECT_EQ(table.DrawCard(1), std::nullopt);
  EXPECT_EQ(table.DrawCard(7), std::nullopt);
  EXPECT_EQ(table, before);
}

}  // namespace
}  // namespace vesk::testing
