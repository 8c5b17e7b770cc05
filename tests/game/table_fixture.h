/*
 * Gives the rule and table tests their shared vocabulary: names for catalogue ids, short builders
 * for moves, and a fixture holding one table. A test calls SetTable to lay out a position, adjusts
 * single fields afterwards, and then asks the rules about it.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/card_catalogue.h"
#include "game/game_action.h"
#include "game/game_table.h"

namespace vesk::testing {

// Catalogue ids used by the rules' tests.
inline constexpr std::int32_t kBlue1 = 1, kBlue5 = 9, kBlue7 = 13, kBlueDraw2 = 19,
                              kBlueReverse = 21, kBlueSkip = 23, kGreen3 = 30, kRed5 = 59,
                              kRed7 = 63, kRedDraw2 = 69, kRedReverse = 71, kRedSkip = 73,
                              kYellow5 = 84, kDraw4 = 100, kDraw4b = 101, kWild = 104,
                              kRedDraw4Face = 108, kBlueDraw4Face = 111, kGreenDraw4Face = 110,
                              kGreenWildFace = 114;

// Infos stays empty here, so a logged draw4 face, which needs "4", has to be built by hand.
inline GameAction Play(std::int32_t cardId) { return GameAction(0, cardId, "PlayCard", ""); }
inline GameAction Move(const char* action) { return GameAction(0, -1, action, ""); }

class TableTest : public ::testing::Test {
 protected:
  // Seats 10, 20, 30, ... holding `hands`; the turn is `turn`'s and `active`
  // lies on the table. The pile's top is kRed7.
  void SetTable(std::vector<std::vector<std::int32_t>> hands, int turn, std::int32_t active) {
    // Starting from a new table keeps flags and draw counts of an earlier case out of the next one
    // in the same test.
    table = GameTable();
    for (std::size_t i = 0; i < hands.size(); ++i) {
      table.usersOrder.emplace_back(static_cast<std::uint32_t>(10 * (i + 1)), "",
                                    static_cast<std::int32_t>(hands[i].size()), false, hands[i]);
    }
    table.currentTurnIndex = turn;
    table.lastCardPlayed = table.Card(active);
    // Draws come off the back: red 7, then green 3, then blue 5.
    table.deckList = {kBlue5, kGreen3, kRed7};
  }

  GameTable table;
};

}  // namespace vesk::testing
