// The words a refused card shows: what the table asks for at the moment.
#include "room/play_refusal.h"

#include <gtest/gtest.h>

#include "tests/game/table_fixture.h"

namespace vesk::testing {
namespace {

constexpr std::int32_t kRed8 = 65;
constexpr std::int32_t kYellowSkip = 98;

// Each row sets the table anew before it changes the flag and the stack, so the rows do not depend
// on each other's order.
TEST_F(TableTest, ARefusedCardSaysWhatTheTableAsksFor) {
  struct Case {
    std::int32_t active;
    bool effectServed;
    std::int32_t stack;
    int seat;
    std::int32_t card;
    const char* words;
  };
  // The same +2 gives three answers: once served it asks for its colour or another +2, with a
  // stack of 2 it says "the cards", and with a stack of 4 it names the number. A +4 with a stack
  // of 4 names none, since that is just its own count. The last row asks for seat 1 while seat 0
  // has the turn, and that reason comes before any about the card.
  const Case cases[] = {
      {kRed5, false, 0, 0, kRed7, ""},  // playable: no words
      {kRed5, false, 0, 0, kBlue7, "Play a red card or a 5"},
      {kRed8, false, 0, 0, kBlue7, "Play a red card or an 8"},
      {kYellowSkip, true, 0, 0, kBlue7, "Play a yellow card or a skip"},
      {kRedDraw2, true, 0, 0, kBlue7, "Play a red card or a +2"},
      {kGreenWildFace, false, 0, 0, kBlue7, "Play a green card"},
      {kRedDraw2, false, 2, 0, kRed7, "Answer the +2 or take the cards"},
      {kRedDraw2, false, 4, 0, kRed7, "Answer the +2 or take the 4 cards"},
      {kRedDraw4Face, false, 4, 0, kBlueDraw2, "Answer the +4 or take the cards"},
      {kYellowSkip, false, 0, 0, kBlue7, "You are skipped this turn"},
      {kRed5, false, 0, 1, kBlue1, "Not your turn"},
  };
  for (const Case& c : cases) {
    SetTable({{kRed7, kBlue7, kBlueDraw2}, {kBlue1}}, 0, c.active);
    table.ignoreEffectsForThisTurn = c.effectServed;
    table.cardsToDrawStack = c.stack;
    EXPECT_EQ(PlayRefusalText(table, c.seat, c.card), c.words)
        << "card " << c.card << " of seat " << c.seat << " on " << c.active;
  }
}

}  // namespace
}  // namespace vesk::testing
