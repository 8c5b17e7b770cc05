/*
 * Checks the card catalogue and the point table against fixed expectations. Cards are looked up by
 * using their id as an index, so the first test, which ties each id to its position, underpins the
 * others. Scoring joins the two tables through a card's Value, the string the points are looked up
 * by. Each test builds its own tables, so no state passes between tests.
 */
#include "game/card_catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>

namespace vesk {
namespace {

TEST(CardCatalogue, EveryIdSitsAtItsOwnPosition) {
  const auto cards = BuildCardCatalogue();
  // The 108 deck cards take ids 0 to 107, and the eight coloured faces, two black values in four
  // colours, take 108 to 115.
  ASSERT_EQ(cards.size(), 116u);
  for (std::size_t n = 0; n < cards.size(); ++n) EXPECT_EQ(cards[n].Id, static_cast<int>(n));
}

TEST(CardCatalogue, DeckHoldsTheRightMix) {
  const auto cards = BuildCardCatalogue();
  std::map<std::string, int> perColor;
  std::map<std::pair<std::string, std::string>, int> perColorValue;
  for (int id = 0; id < kDeckSize; ++id) {
    ++perColor[cards[id].Color];
    ++perColorValue[{cards[id].Color, cards[id].Value}];
  }
  for (const char* color : {"blue", "green", "red", "yellow"}) {
    // One "0" plus two each of twelve other values gives 1 + 2 * 12 = 25. Four colours make 100,
    // and the eight black cards complete the 108.
    EXPECT_EQ(perColor[color], 25) << color;
    EXPECT_EQ((perColorValue[{color, "0"}]), 1) << color;
    for (const char* value : {"1", "5", "9", "draw2", "reverse", "skip"})
      EXPECT_EQ((perColorValue[{color, value}]), 2) << color << " " << value;
  }
  EXPECT_EQ((perColorValue[{"black", "draw4"}]), 4);
  EXPECT_EQ((perColorValue[{"black", "wild"}]), 4);
  // A face carries the chosen colour instead of black, which lets the next card be matched against
  // it by colour.
  for (int id = kDeckSize; id < kCatalogueSize; ++id) EXPECT_NE(cards[id].Color, "black") << id;
}

TEST(CardCatalogue, PathsFollowTheNamingRule) {
  const auto cards = BuildCardCatalogue();
  struct Case {
    int id;
    const char* color;
    const char* value;
    const char* path;
  };
  const Case cases[] = {
      {0, "blue", "0", "Cards/Vesk/nou cards_blue 0"},
      {1, "blue", "1", "Cards/Vesk/nou cards_blue 1"},
      {2, "blue", "1", "Cards/Vesk/nou cards_blue 1"},
      {44, "green", "draw2", "Cards/Vesk/nou cards_green draw2"},
      {45, "green", "draw2", "Cards/Vesk/nou cards_green draw2"},
      {71, "red", "reverse", "Cards/Vesk/nou cards_red reverse"},
      {99, "yellow", "skip", "Cards/Vesk/nou cards_yellow skip"},
      {100, "black", "draw4", "Cards/Vesk/nou cards_wild draw4"},
      {107, "black", "wild", "Cards/Vesk/nou cards_wild color"},
      {109, "yellow", "draw4", "Cards/Vesk/nou cards_wild draw4yellow"},
      {114, "green", "wild", "Cards/Vesk/nou cards_wild colorgreen"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cards[c.id].Color, c.color) << c.id;
    EXPECT_EQ(cards[c.id].Value, c.value) << c.id;
    EXPECT_EQ(cards[c.id].Path, c.path) << c.id;
  }
  // The colour choice appends the colour to the black card's path.
  EXPECT_EQ(cards[100].Path + "red", cards[108].Path);
  EXPECT_EQ(cards[104].Path + "blue", cards[115].Path);
}

TEST(PointTable, ValuesScoreByFaceActionOrBlack) {
  const auto cards = BuildCardCatalogue();
  const auto points = BuildPointTable();
  ASSERT_EQ(points.Entries().size(), 15u);
  EXPECT_EQ(points.Entries().front().first, "0");
  EXPECT_EQ(points.Entries().back().first, "wild");
  auto handPoints = [&](std::initializer_list<int> ids) {
    // Find returns an optional that is dereferenced unchecked, so each id passed in must have a
    // Value the table knows.
    return std::accumulate(ids.begin(), ids.end(), 0,
                           [&](int sum, int id) { return sum + *points.Find(cards[id].Value); });
  };
  // The sum is 20 + 40 + 0.
  EXPECT_EQ(handPoints({19, 100, 0}), 60);   // draw2 + draw4 + "0"
  EXPECT_EQ(handPoints({17, 110, 112}), 89);  // "9" + two coloured faces at 40 each
  EXPECT_FALSE(points.Find("joker").has_value());
}

}  // namespace
}  // namespace vesk
