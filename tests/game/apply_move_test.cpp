// Moves from a game's log applied to the table, as every device applies them.
#include "game/apply_move.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "game/rules.h"
#include "game/start_game.h"
#include "tests/game/table_fixture.h"

namespace vesk::testing {
namespace {

TEST_F(TableTest, PlayedCardAppliesItsEffectAndGoesToTheBottomOfThePile) {
  struct Case {
    std::int32_t card;
    int direction;
    std::int32_t stack;
    int nextTurn;
  };
  // Seat 1 of three plays; the face stands for the black card it holds.
  const Case cases[] = {
      {kRedReverse, -1, 1, 0}, {kRedDraw2, 1, 3, 2}, {kRedDraw4Face, 1, 5, 2},
      {kRedSkip, 1, 1, 2},     {kRed7, 1, 1, 2},
  };
  for (const Case& c : cases) {
    // Seat 1 holds six cards. The black kDraw4 among them is what lets it play the red draw-four
    // face.
    SetTable({{kBlue5}, {kBlue7, kRedReverse, kRedDraw2, kDraw4, kRedSkip, kRed7}, {kBlue1}}, 1,
             kRed5);
    // Starting the stack at 1 shows that draw cards add to it: 1 + 2 = 3 and 1 + 4 = 5, while the
    // other cards leave it at 1.
    table.cardsToDrawStack = 1;
    // Set so that the check below can show that playing a card clears it.
    table.ignoreEffectsForThisTurn = true;
    const MoveOutcome outcome = ApplyMove(table, Play(c.card));
    ASSERT_TRUE(outcome) << c.card << ": " << outcome.skipReason;
    EXPECT_EQ(table.turnIncreaser, c.direction) << c.card;
    EXPECT_EQ(table.cardsToDrawStack, c.stack) << c.card;
    EXPECT_EQ(table.lastCardPlayed.Id, c.card);
    EXPECT_EQ(table.usersOrder[1].CardCount, 5);
    EXPECT_EQ(table.usersOrder[1].CardsData.size(), 5u);
    EXPECT_FALSE(table.ignoreEffectsForThisTurn);
    EXPECT_EQ(table.deckList.front(), c.card);
    // Three cards from the set-up and the played one. Cards are drawn from the back of the list,
    // so the front is the bottom of the pile.
    EXPECT_EQ(table.deckList.size(), 4u);
    EXPECT_EQ(outcome.seat, 1);
    EXPECT_EQ(outcome.cardPlayed, c.card);
    EXPECT_TRUE(outcome.turnPassed);
    // From seat 1 the reverse leads to seat 0 and the other cards to seat 2. The skip card does
    // not jump over anyone here; missing a turn is a move of its own, SkippedTurn.
    EXPECT_EQ(table.currentTurnIndex, c.nextTurn) << c.card;
    EXPECT_EQ(outcome.nextSeat, c.nextTurn) << c.card;
  }
}

TEST_F(TableTest, PlayedCardLeavesTheHandByIdOrByBlackValue) {
  struct Case {
    std::vector<std::int32_t> hand;
    std::int32_t card;
    std::vector<std::int32_t> left;
  };
  const Case cases[] = {
      // The deck holds four copies of every id: the first copy goes.
      {{kRed7, kBlue5, kRed7}, kRed7, {kBlue5, kRed7}},
      // A face takes the first card of its value, whichever black card of it
      // the player dragged: every device's copy of this hand stays the same.
      {{kGreen3, kWild, kDraw4b, kDraw4}, kGreenDraw4Face, {kGreen3, kWild, kDraw4}},
  };
  for (const Case& c : cases) {
    SetTable({c.hand, {kBlue1}}, 0, kRed5);
    ASSERT_TRUE(ApplyMove(table, Play(c.card))) << c.card;
    EXPECT_EQ(table.usersOrder[0].CardsData, c.left) << c.card;
  }
}

TEST_F(TableTest, MovesThatDoNotFitAreSkippedAndChangeNothing) {
  struct Case {
    GameAction move;
    // The seat whose turn it is. kNoSeat stands for a table on which no game was set up.
    int turn;
    const char* reason;
  };
  const Case cases[] = {
      {Move("Fly"), 0, "\"Fly\" is no move of the game"},
      {Play(kRedSkip), 0, "seat 10 does not hold card 73"},
      {Play(kWild), 0, "card 104 is black, not the face of a chosen colour"},
      {Play(kGreenWildFace), 1, "seat 20 does not hold card 114"},  // no wild to back it
      {Play(116), 0, "card id 116 is not a card"},
      {Play(-1), 0, "card id -1 is not a card"},
      {Play(kRed7), kNoSeat, "no game is set up on this table"},
      {Move("Draw1"), kNoSeat, "no game is set up on this table"},
      {GameAction(0, 0, "StartGame", "10,20-1,2,3"), 0, "the deck holds 3 cards, not 108"},
  };
  for (const Case& c : cases) {
    SetTable({{kRed7, kBlueDraw2, kWild, kBlue5}, {kBlue1}}, c.turn, kRed5);
    // Compares the whole table afterwards, so a move has to be judged before it changes anything.
    const GameTable before = table;
    const MoveOutcome outcome = ApplyMove(table, c.move);
    EXPECT_FALSE(outcome) << c.move.Action << " " << c.move.CardId;
    EXPECT_EQ(outcome.skipReason, c.reason);
    EXPECT_EQ(table, before) << c.reason;
  }
  // Once a hand is empty the game is over: nothing moves any more.
  SetTable({{kRed7}, {kBlue1}}, 0, kRed5);
  // Playing the last card names seat 0 the winner in the outcome, and from then on even a card the
  // other player does hold is skipped.
  ASSERT_EQ(ApplyMove(table, Play(kRed7)).winner, 0);
  const GameTable won = table;
  for (const GameAction& move : {Move("Draw1"), Move("SkippedTurn"), Play(kBlue1)}) {
    EXPECT_EQ(ApplyMove(table, move).skipReason, "the game is over") << move.Action;
  }
  EXPECT_EQ(table, won);
}

TEST_F(TableTest, ALoggedReplayIsTakenWithoutLookingAtColourOrValue) {
  SetTable({{kBlue7}, {kBlue1}}, 0, kRed5);
  // CanBePlayed applies the colour and value rule, and ApplyMove does not ask it: a blue 7 on a
  // red 5 fails the first and passes the second. ApplyMove still insists that the seat holds the
  // card.
  EXPECT_FALSE(CanBePlayed(table, 0, kBlue7));
  EXPECT_TRUE(ApplyMove(table, Play(kBlue7)));
  EXPECT_EQ(table.lastCardPlayed.Id, kBlue7);
}

TEST_F(TableTest, ChosenFaceLiesOnTheTableAndTheNextPlayerFollowsItsColour) {
  struct Case {
    std::int32_t black;
    const char* color;
    std::int32_t face;
    const char* infos;
    std::int32_t stack;
  };
  const Case cases[] = {
      {kWild, "green", 114, "", 0},
      {kDraw4, "blue", 111, "4", 4},
      {kDraw4, "red", 108, "4", 4},
      {kWild, "yellow", 113, "", 0},
  };
  for (const Case& c : cases) {
    SetTable({{c.black, kRed7}, {kBlue1, kGreen3}}, 0, kRed5);
    const auto face = FaceId(table.Card(c.black).Value, c.color);
    // Also guards the lines below, which read the face without asking again whether there is one.
    ASSERT_EQ(face, c.face) << c.color;
    EXPECT_EQ(PlayCardInfos(table.Card(*face).Value), c.infos);
    ASSERT_TRUE(ApplyMove(table, Play(*face)));
    EXPECT_EQ(table.lastCardPlayed.Id, c.face);
    EXPECT_EQ(table.deckList.front(), c.face);
    // The stack starts at 0 here, so a draw-four leaves 4 and a wild leaves it empty.
    EXPECT_EQ(table.cardsToDrawStack, c.stack);
    EXPECT_EQ(table.usersOrder[0].CardsData, (std::vector<std::int32_t>{kRed7}));
  }
  SetTable({{kBlue1}, {kGreen3, kRed7}}, 1, kGreenWildFace);
  // Green is the chosen colour on the table, so a green 3 follows it and a red 7 does not.
  EXPECT_TRUE(CanBePlayed(table, 1, kGreen3));
  EXPECT_FALSE(CanBePlayed(table, 1, kRed7));
  // An unknown colour gives no face, and neither does a card that is not black.
  EXPECT_FALSE(FaceId("wild", "purple"));
  EXPECT_FALSE(FaceId("skip", "red"));
}

TEST_F(TableTest, DrawMovesTakeOneTheStackOrAFixedCount) {
  struct Case {
    const char* action;
    std::vector<std::int32_t> drawn;
    std::int32_t stackAfter;
    bool turnPassed;
    bool effectServed;
    std::int32_t drawsAfter;  // a draw counts for its turn, the next turn starts with none
  };
  // The pile holds three cards, with kRed7 on top. Drawing the stack empties it even when the pile
  // runs short: 4 asked, 3 drawn, 0 left. The fixed draws of two and four leave the stack at 3.
  const Case cases[] = {
      {"Draw1", {kRed7}, 3, false, false, 2},
      {"DrawCardsAndSkipTurn", {kRed7, kGreen3, kBlue5}, 0, true, true, 0},  // 4 asked, 3 left
      {"Draw2AndSkipTurn", {kRed7, kGreen3}, 3, true, true, 0},
      {"Draw4AndSkipTurn", {kRed7, kGreen3, kBlue5}, 3, true, true, 0},
      {"SkippedTurn", {}, 3, true, true, 0},
  };
  for (const Case& c : cases) {
    SetTable({{kBlue1}, {kBlue5}}, 1, kRedDraw2);
    // One draw is already counted, so Draw1 makes it 2 and keeps the turn, while the moves that
    // pass the turn set it back to 0.
    table.drawsThisTurn = 1;
    table.cardsToDrawStack = 3;
    if (std::string(c.action) == "DrawCardsAndSkipTurn") table.cardsToDrawStack = 4;
    const MoveOutcome outcome = ApplyMove(table, Move(c.action));
    ASSERT_TRUE(outcome) << c.action;
    EXPECT_EQ(outcome.cardsDrawn, c.drawn) << c.action;
    EXPECT_EQ(table.usersOrder[1].CardsData.size(), 1 + c.drawn.size()) << c.action;
    EXPECT_EQ(table.cardsToDrawStack, c.stackAfter) << c.action;
    EXPECT_EQ(outcome.turnPassed, c.turnPassed) << c.action;
    EXPECT_EQ(table.currentTurnIndex, c.turnPassed ? 0 : 1) << c.action;
    EXPECT_EQ(table.ignoreEffectsForThisTurn, c.effectServed) << c.action;
    EXPECT_EQ(table.drawsThisTurn, c.drawsAfter) << c.action;
  }
}

// The owner (uid 20) shuffles and every device applies the same move text.
TEST(StartGameMove, SeatsInTheMovesOrderDealsAndTheOwnerPlaysFirst) {
  const std::vector<std::uint32_t> uids = {10, 20, 30, 40, 50};
  // A fixed seed gives the same shuffle in each run.
  std::mt19937 random(11);
  const StartGameInfos start{uids, ShuffleDeck([&](int n) {
                               return std::uniform_int_distribution<int>(0, n - 1)(random);
                             })};
  const GameAction move(0, 0, "StartGame", BuildStartGameInfos(start));
  GameTable owner;
  // The last argument is the owner's uid as text. It is matched against the seats, so seat 1
  // begins.
  ASSERT_TRUE(ApplyMove(owner, move, "20"));
  for (std::size_t i = 0; i < uids.size(); ++i) EXPECT_EQ(owner.usersOrder[i].AgoraId, uids[i]);
  EXPECT_EQ(owner.CurrentTurn()->AgoraId, 20u);
  // The owner receives the seven top cards, the top card first.
  EXPECT_EQ(owner.usersOrder[1].CardsData.front(), start.deck.back());
  EXPECT_TRUE(IsNumberValue(owner.lastCardPlayed.Value));
  // Five players play with four copies of the 108 cards, 432 in all. Seven cards each and the one
  // turned up leave 396.
  EXPECT_EQ(owner.deckList.size(), 432u - 5 * 7 - 1);

  // Another device's table after the same move is the same table.
  GameTable other;
  // This move is skipped on a table without a game, and must leave nothing behind that would make
  // the two tables differ.
  ApplyMove(other, Move("Draw1"));
  ASSERT_TRUE(ApplyMove(other, move, "20"));
  EXPECT_EQ(other, owner);
  // Without the owner's entry the first seat plays first.
  GameTable noOwner;
  ApplyMove(noOwner, move);
  EXPECT_EQ(noOwner.currentTurnIndex, 0);
}

// A new game on a table that held one starts from scratch.
TEST_F(TableTest, AStartClearsTheLastGame) {
  // Leaves traces of a finished game: seat 1 has an empty hand and is named the winner, the
  // direction is reversed and a stack is waiting.
  SetTable({{kBlue1}, {}}, 1, kRedDraw2);
  table.turnIncreaser = -1;
  table.cardsToDrawStack = 6;
  table.ignoreEffectsForThisTurn = true;
  table.playerThatHasWonGameIndex = 1;
  std::vector<std::int32_t> deck(kDeckSize);
  // An unshuffled deck with each id from 0 up once is enough, since only the cleared state is
  // checked.
  std::iota(deck.begin(), deck.end(), 0);
  ASSERT_TRUE(ApplyMove(table, GameAction(0, 0, "StartGame", BuildStartGameInfos({{7, 8}, deck}))));
  EXPECT_EQ(table.usersOrder.size(), 2u);
  EXPECT_EQ(table.turnIncreaser, 1);
  EXPECT_EQ(table.cardsToDrawStack, 0);
  EXPECT_FALSE(table.ignoreEffectsForThisTurn);
  EXPECT_EQ(table.playerThatHasWonGameIndex, kNoSeat);
  EXPECT_EQ(table.currentTurnIndex, 0);
}

TEST(MoveVocabulary, KnowsExactlyTheSevenNames) {
  for (const char* name : {"StartGame", "PlayCard", "Draw1", "SkippedTurn", "DrawCardsAndSkipTurn",
                           "Draw2AndSkipTurn", "Draw4AndSkipTurn"}) {
    const auto action = ParseMoveAction(name);
    ASSERT_TRUE(action) << name;
    // Goes from text to action and back, so the two directions have to agree on each name.
    EXPECT_EQ(MoveActionName(*action), name);
  }
  // Names must match exactly: a different case, a trailing space or an empty text gives no action.
  for (const char* name : {"", "playcard", "PlayCard ", "Draw3", "EndGame"}) {
    EXPECT_FALSE(ParseMoveAction(name)) << name;
  }
}

}  // namespace
}  // namespace vesk::testing
