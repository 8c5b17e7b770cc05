/*
 * Checks how a game's opening is made and carried: a shuffle drives the deck, the seats and deck
 * are written as one text, and the text is parsed back and quadrupled into the draw pile. The text
 * is the seat uids, a "-", then the deck ids, both lists separated by commas. The random source is
 * passed in as a function, which lets the tests fix each pick.
 */
#include "game/start_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include <random>

namespace vesk {
namespace {

// Ids 0 to 107 in order, the base that the tests alter to build their decks.
std::vector<std::int32_t> OrderedDeck() {
  std::vector<std::int32_t> deck(108);
  std::iota(deck.begin(), deck.end(), 0);
  return deck;
}

// With no seats the text begins with the "-", and substr(1) drops it to leave just the deck list.
std::string DeckText(const std::vector<std::int32_t>& deck) {
  return BuildStartGameInfos({{}, deck}).substr(1);
}

TEST(ShuffleDeck, DrawsEachIdOnceFromTheShrinkingPool) {
  std::vector<int> poolSizes;
  // The callback gets the current pool size and returns an index below it. Taking index 0 each
  // time yields 0, 1, 2 and so on; taking the last index yields the reverse.
  const auto first = ShuffleDeck([&](int count) {
    poolSizes.push_back(count);
    return 0;
  });
  EXPECT_EQ(first, OrderedDeck());
  ASSERT_EQ(poolSizes.size(), 108u);
  EXPECT_EQ(poolSizes.front(), 108);
  EXPECT_EQ(poolSizes.back(), 1);

  auto reversed = OrderedDeck();
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(ShuffleDeck([](int count) { return count - 1; }), reversed);
}

TEST(ShuffleDeck, ASeededGeneratorGivesTheSamePermutation) {
  auto shuffle = [](std::uint32_t seed) {
    std::mt19937 random(seed);
    return ShuffleDeck(
        [&](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); });
  };
  const auto deck = shuffle(7);
  // Two runs are compared instead of a written list, because the standard leaves the algorithm of
  // uniform_int_distribution to each library.
  EXPECT_EQ(deck, shuffle(7));
  EXPECT_NE(deck, OrderedDeck());
  auto sorted = deck;
  std::sort(sorted.begin(), sorted.end());
  // Sorting back to 0 to 107 proves that no id was lost or repeated.
  EXPECT_EQ(sorted, OrderedDeck());
}

TEST(StartGameInfos, RoundTripsSeatsAndDeck) {
  std::mt19937 random(3);
  const StartGameInfos infos{{1001, 2002, 3003}, ShuffleDeck([&](int count) {
                               return std::uniform_int_distribution<int>(0, count - 1)(random);
                             })};
  const std::string text = BuildStartGameInfos(infos);
  EXPECT_EQ(text.rfind("1001,2002,3003-", 0), 0u) << text;
  // A trailing comma would leave an empty item at the end of the list.
  EXPECT_NE(text.back(), ',');
  std::string error;
  const auto parsed = ParseStartGameInfos(text, error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->seats, infos.seats);
  EXPECT_EQ(parsed->deck, infos.deck);
}

TEST(StartGameInfos, DeckBeginningWithFiveAndEndingWith77IsQuadrupled) {
  auto deck = OrderedDeck();
  // The two swaps touch different positions, so the deck remains a permutation and still parses.
  std::swap(deck[0], deck[5]);
  std::swap(deck[107], deck[77]);
  std::string error;
  const auto parsed = ParseStartGameInfos("1,2-" + DeckText(deck), error);
  ASSERT_TRUE(parsed) << error;
  const auto pile = QuadrupleDeck(parsed->deck);
  ASSERT_EQ(pile.size(), 432u);
  // The pile is stored bottom first, so its last element is the top card.
  EXPECT_EQ(pile.front(), 5);
  // Counting from the bottom, from 1; the top card is the first dealt.
  for (std::size_t position : {108u, 216u, 324u, 432u}) EXPECT_EQ(pile[position - 1], 77);
  for (std::size_t copy = 0; copy < 4; ++copy) {
    EXPECT_TRUE(std::equal(deck.begin(), deck.end(), pile.begin() + 108 * copy)) << copy;
  }
}

// The two lists treat a bad item differently. An unreadable seat keeps its place as uid 0, so
// later seats do not move up, while an unreadable deck item is dropped before the 108 ids are
// counted.
TEST(StartGameInfos, UnreadableItemsAreSkippedOrSeatUidZero) {
  std::string error;
  const auto parsed = ParseStartGameInfos("1001,x-" + DeckText(OrderedDeck()) + ",junk", error);
  ASSERT_TRUE(parsed) << error;
  EXPECT_EQ(parsed->seats, (std::vector<std::uint32_t>{1001, 0}));
  EXPECT_EQ(parsed->deck, OrderedDeck());
}

TEST(StartGameInfos, RefusesTextsNoTableCanHold) {
  auto repeated = OrderedDeck();
  // Id 4 now appears twice and 3 is missing, so the count of 108 alone would not reveal it.
  repeated[3] = 4;
  auto outside = OrderedDeck();
  outside[0] = 108;
  auto shortDeck = OrderedDeck();
  shortDeck.pop_back();
  auto unreadable = DeckText(OrderedDeck());
  unreadable.replace(unreadable.find(",10,"), 4, ",ten,");
  const std::string full = DeckText(OrderedDeck());
  const std::string cases[] = {
      "1,2" + full,                  // no "-"
      "-" + full,                    // no seats
      "1,2,3,4,5,6-" + full,         // more seats than a room holds
      "1,2,1-" + full,               // a seat twice
      "1,2-" + DeckText(shortDeck),  // 107 ids
      "1,2-" + unreadable,           // 107 readable ids
      "1,2-" + DeckText(repeated),   // 108 ids, one twice
      "1,2-" + DeckText(outside),    // a face is never in the deck
      "1,2-" + full + ",5",          // 109 ids
      "1,2-",
  };
  for (const std::string& text : cases) {
    std::string error;
    EXPECT_FALSE(ParseStartGameInfos(text, error)) << text.substr(0, 40);
    // A refusal must also say why, through the error argument.
    EXPECT_FALSE(error.empty()) << text.substr(0, 40);
  }
}

}  // namespace
}  // namespace vesk
