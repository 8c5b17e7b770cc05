// What a player may do: the legality of a move and what a turn is.
#include "game/rules.h"

#include <gtest/gtest.h>

#include "tests/game/table_fixture.h"

namespace vesk::testing {
namespace {

// Each case puts one card on the table and asks whether one card from seat 0's hand may follow it.
// An unserved draw2 or draw4 is a stack that takes only its own value, and an unserved skip takes
// no card. Once the effect is served, the same card counts as a plain card of its colour.
TEST_F(TableTest, CardsFollowColourValueBlackAndTheStackedDraw) {
  struct Case {
    std::int32_t active;
    bool effectServed;
    std::int32_t card;
    bool legal;
  };
  const Case cases[] = {
      {kRed5, false, kRed7, true},             // colour
      {kRed5, false, kBlue5, true},            // value
      {kRed5, false, kBlue7, false},           // neither
      {kRed5, false, kWild, true},             // black always, outside a stack
      {kRed5, false, kRedDraw4Face, true},     //   also named by its face
      {kGreenWildFace, false, kGreen3, true},  // a chosen face's colour
      {kGreenWildFace, false, kRed7, false},
      {kRedDraw2, false, kBlueDraw2, true},  // any draw2 answers a stacked draw2
      {kRedDraw2, false, kRed7, false},      // same colour, wrong value
      {kRedDraw2, false, kWild, false},      // black does not answer a draw2
      {kRedDraw2, true, kRed7, true},        // the stack was taken: a plain red card
      {kRedDraw4Face, false, kDraw4, true},
      {kRedDraw4Face, false, kRedDraw2, false},
      {kRedSkip, false, kRed7, false},  // a skipped player only passes
      {kRedSkip, true, kRed7, true},
  };
  for (const Case& c : cases) {
    // The hand holds each card the cases try, with kDraw4 standing behind kRedDraw4Face, so a
    // refusal comes from the matching rule and not from a card that is missing from the hand.
    SetTable({{kRed7, kBlue5, kBlue7, kWild, kGreen3, kBlueDraw2, kDraw4, kRedDraw2}, {kBlue1}}, 0,
             c.active);
    // This has to follow SetTable, which replaces the whole table and would reset the flag.
    table.ignoreEffectsForThisTurn = c.effectServed;
    EXPECT_EQ(CanBePlayed(table, 0, c.card), c.legal)
        << "card " << c.card << " on " << c.active << (c.effectServed ? " (served)" : "") << ": "
        << Legal(table, 0, Play(c.card)).reason;
  }
}

// Seat 0 has the turn in each of these cases, so seat 1 and kNoSeat are both out of turn. The seat
// is passed to Legal separately from the move. Most cases pair a move with the situation that
// allows it and one that does not: a pass, for example, is legal under a skip or after a draw, but
// not on an untouched turn.
TEST_F(TableTest, MovesAreRefusedOutOfTurnAndOutsideTheirSituation) {
  struct Case {
    const char* what;
    int seat;
    std::int32_t active;
    GameAction move;
    bool legal;
    // Left out by the cases that start the turn without a draw. With the count at 1 a further draw
    // is still legal; at 2 it is refused.
    std::int32_t drawsThisTurn = 0;
  };
  const Case cases[] = {
      {"out of turn", 1, kRed5, Play(kBlue1), false},
      {"no seat at all", kNoSeat, kRed5, Play(kRed7), false},
      {"a card not held", 0, kRed5, Play(kRedSkip), false},
      {"no card at all", 0, kRed5, Play(116), false},
      {"no move of the game", 0, kRed5, Move("Fly"), false},
      {"a start is the owner's", 0, kRed5, Move("StartGame"), false},
      {"a draw on a normal turn", 0, kRed5, Move("Draw1"), true},
      {"a draw under a stacked draw", 0, kRedDraw2, Move("Draw1"), false},
      {"taking a stack", 0, kRedDraw2, Move("DrawCardsAndSkipTurn"), true},
      {"taking no stack", 0, kRed5, Move("DrawCardsAndSkipTurn"), false},
      {"a pass", 0, kRedSkip, Move("SkippedTurn"), true},
      {"a draw instead of the pass a skip asks for", 0, kRedSkip, Move("Draw1"), false},
      {"a pass on a normal turn", 0, kRed5, Move("SkippedTurn"), false},
      {"a pass after a draw", 0, kRed5, Move("SkippedTurn"), true, 1},
      {"a play after a draw", 0, kRed5, Play(kRed7), true, 1},
      {"the deck after the automatic draw", 0, kRed5, Move("Draw1"), true, 1},
      {"a third draw", 0, kRed5, Move("Draw1"), false, 2},
      {"two of a stack", 0, kRedDraw2, Move("Draw2AndSkipTurn"), false},
      {"four of a stack", 0, kRedDraw4Face, Move("Draw4AndSkipTurn"), false},
  };
  for (const Case& c : cases) {
    // Red 7 follows the red 5 that most cases use. Blue draw2 could answer the red draw2, so
    // taking that stack is legal even for a hand able to answer it.
    SetTable({{kRed7, kBlueDraw2}, {kBlue1}}, 0, c.active);
    table.drawsThisTurn = c.drawsThisTurn;
    EXPECT_EQ(static_cast<bool>(Legal(table, c.seat, c.move)), c.legal) << c.what;
  }
  // Before any game and after its end nobody moves.
  EXPECT_FALSE(Legal(GameTable(), 0, Move("Draw1")));
  // Red 7 on red 5 in seat 0's own turn would otherwise be legal, so checking the reason proves
  // that the finished game is what refuses it.
  SetTable({{kRed7}, {}}, 0, kRed5);
  table.playerThatHasWonGameIndex = 1;
  EXPECT_EQ(Legal(table, 0, Play(kRed7)).reason, "no game is being played");
}

// The referee holds a written move to the form a client writes it in.
TEST_F(TableTest, ALoggedMoveHasTheFormItsClientWrites) {
  // LegalInLog is stricter than Legal about how a black card is named. Legal accepts a black card
  // by its own id, while a logged one must carry the face with the chosen colour, and a draw4 face
  // also needs Infos "4". Moves that play no card must have card id -1 and empty Infos.
  struct Case {
    const char* what;
    GameAction move;
    bool legal;
  };
  const Case cases[] = {
      {"a coloured card", Play(kRed7), true},
      {"a wild-draw-four as its face, Infos 4", GameAction(0, kRedDraw4Face, "PlayCard", "4"),
       true},
      {"a wild-draw-four's face without its 4", Play(kRedDraw4Face), false},
      {"a black card by its own id", Play(kDraw4), false},
      {"a coloured card with Infos", GameAction(0, kRed7, "PlayCard", "4"), false},
      {"a draw", Move("Draw1"), true},
      {"a draw naming a card", GameAction(0, kRed7, "Draw1", ""), false},
      {"a draw with Infos", GameAction(0, -1, "Draw1", "x"), false},
  };
  for (const Case& c : cases) {
    // Kept the same for each case, so the verdict depends on the form of the move alone. The draw4
    // in hand is what allows its red face to be played.
    SetTable({{kRed7, kDraw4}, {kBlue1}}, 0, kRed5);
    EXPECT_EQ(static_cast<bool>(LegalInLog(table, 0, c.move)), c.legal)
        << c.what << ": " << LegalInLog(table, 0, c.move).reason;
  }
  // Beyond its form, a logged move is held to Legal.
  EXPECT_EQ(LegalInLog(table, 1, Play(kRed7)).reason, "it is not this seat's turn");
}

// The answer depends on the card on the table, on whether its effect was served, and on the hand.
// A live stack comes first: the seat answers it with the same draw value or takes it. A live skip
// is next. Otherwise the seat plays if some card matches and draws automatically if none does, so
// blue 7 and green 3 on red 5 lead to a draw, while yellow 5 matches by value.
TEST_F(TableTest, TurnStartAnswersTakesPassesPlaysOrDraws) {
  struct Case {
    std::int32_t active;
    bool effectServed;
    std::vector<std::int32_t> hand;
    TurnStart start;
  };
  const Case cases[] = {
      {kRedDraw2, false, {kBlue7, kBlueDraw2}, TurnStart::ANSWER_STACK},
      {kRedDraw4Face, false, {kDraw4}, TurnStart::ANSWER_STACK},
      {kRedDraw2, false, {kRed7, kDraw4}, TurnStart::TAKE_STACK},
      {kRedDraw2, true, {kRed7}, TurnStart::PLAY},  // the stack was taken already
      {kRedSkip, false, {kRed7}, TurnStart::SKIPPED},
      {kRedSkip, true, {kBlue7}, TurnStart::DRAW_AUTOMATICALLY},
      {kRed5, false, {kBlue7, kYellow5}, TurnStart::PLAY},
      {kRed5, false, {kBlue7, kGreen3}, TurnStart::DRAW_AUTOMATICALLY},
  };
  for (const Case& c : cases) {
    SetTable({c.hand, {kBlue1}}, 0, c.active);
    // Set after SetTable for the same reason as above: a fresh table starts with the effect still
    // live.
    table.ignoreEffectsForThisTurn = c.effectServed;
    EXPECT_EQ(StartOfTurn(table, 0), c.start) << c.active;
  }
  // The card on the table stays the same across both checks. Only the served flag changes, which
  // shows that the stack value does not follow from the card alone.
  SetTable({{kBlue7}, {kBlue1}}, 0, kRedDraw2);
  EXPECT_EQ(LiveStackValue(table), "draw2");
  table.ignoreEffectsForThisTurn = true;
  EXPECT_EQ(LiveStackValue(table), "");
}

}  // namespace
}  // namespace vesk::testing
