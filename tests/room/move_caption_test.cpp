// The line under the table after each kind of move, built from what the
// rules returned for a move applied to a real table.
#include "room/move_caption.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/start_game.h"
#include "room/player_names.h"
#include "tests/game/table_fixture.h"

namespace vesk::testing {
namespace {

// Builds on the table of the game tests, so a caption is made from the outcome of a move that the
// real rules accepted. The last argument of MoveCaption is the seat of the player who reads it.
class MoveCaptionTest : public TableTest {
 protected:
  // Mira, Tom and Ana at seats 0, 1 and 2; Mira's turn.
  void Seat(std::vector<std::int32_t> hand, std::int32_t active, std::int32_t stack = 0) {
    SetTable({std::move(hand), {kBlue1, kGreen3}, {kBlue7}}, 0, active);
    const char* names[] = {"Mira", "Tom", "Ana"};
    for (std::size_t i = 0; i < table.usersOrder.size(); ++i) table.usersOrder[i].Name = names[i];
    // Cards the next player already owes from earlier draw cards.
    table.cardsToDrawStack = stack;
    // Six cards are enough for the largest draw in these tests, 4, so a caption differs from the
    // number owed only where a test shortens the deck.
    table.deckList = {kBlue5, kGreen3, kRed7, kYellow5, kBlue1, kRed5};
  }
};

// Applies each move for Mira on a freshly set table and reads the caption from Ana's seat.
TEST_F(MoveCaptionTest, EveryKindOfMoveSaysWhoDidWhat) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> hand;
    std::int32_t active;
    std::int32_t stack;
    GameAction move;
    std::string caption;
  };
  // The hand for moves that play no card; two cards keep Mira away from winning.
  const std::vector<std::int32_t> two = {kBlue5, kGreen3};
  // A wild card lies in the hand as kWild or kDraw4 but is played as a coloured face, and that
  // face carries the chosen colour. An answer adds to the stack, so 2 + 2 reads as 4 to draw and 4
  // + 4 as 8. A winning card's effect is left out of its caption.
  const Case cases[] = {
      {"number", {kRed7, kBlue5}, kRed5, 0, Play(kRed7), "Mira played a red 7"},
      {"skip", {kRedSkip, kBlue5}, kRed5, 0, Play(kRedSkip),
       "Mira played a red skip: Tom was skipped"},
      {"reverse", {kRedReverse, kBlue5}, kRed5, 0, Play(kRedReverse),
       "Mira played a red reverse: play turns the other way"},
      {"draw two", {kRedDraw2, kBlue5}, kRed5, 0, Play(kRedDraw2), "Mira played a red +2: 2 to draw"},
      {"wild", {kWild, kBlue5}, kRed5, 0, Play(kGreenWildFace),
       "Mira played a wild card and chose green"},
      {"draw four", {kDraw4, kBlue5}, kRed5, 0, Play(kRedDraw4Face),
       "Mira played a +4 and chose red: 4 to draw"},
      {"answer with two", {kBlueDraw2, kBlue5}, kRedDraw2, 2, Play(kBlueDraw2),
       "Mira answered with +2: 4 to draw"},
      {"answer with four", {kDraw4, kBlue5}, kRedDraw4Face, 4, Play(kBlueDraw4Face),
       "Mira answered with +4 and chose blue: 8 to draw"},
      {"win", {kRed7}, kRed5, 0, Play(kRed7), "Mira played a red 7 and won!"},
      {"win with an effect", {kRedDraw2}, kRed5, 0, Play(kRedDraw2), "Mira played a red +2 and won!"},
      {"draw", two, kRed5, 0, Move("Draw1"), "Mira drew a card"},
      {"skipped", two, kRedSkip, 0, Move("SkippedTurn"), "Mira was skipped"},
      {"take the stack", two, kRedDraw2, 4, Move("DrawCardsAndSkipTurn"), "Mira took 4 cards"},
      {"take a fixed two", two, kRedDraw2, 2, Move("Draw2AndSkipTurn"),
       "Mira drew 2 cards and passed"},
      {"take a fixed four", two, kRedDraw4Face, 4, Move("Draw4AndSkipTurn"),
       "Mira drew 4 cards and passed"},
  };
  for (const Case& c : cases) {
    // Set again for every case, because ApplyMove changes the hand, the stack and the turn.
    Seat(c.hand, c.active, c.stack);
    const MoveOutcome outcome = ApplyMove(table, c.move);
    // A refused move has an empty caption, so the reason is shown here instead of a puzzling
    // mismatch below.
    ASSERT_TRUE(outcome) << c.what << ": " << outcome.skipReason;
    // Seat 2 neither moves nor is skipped in any case, so everyone is called by name.
    EXPECT_EQ(MoveCaption(outcome, table, 2), c.caption) << c.what;
  }
}

TEST_F(MoveCaptionTest, APassAfterADrawIsNoSkipEvenWithASkipOnTheTable) {
  // Tom was skipped; Mira, after him, drew and passes on the same skip card.
  Seat({kBlue5, kGreen3}, kRedSkip);
  // This flag sets the case apart from the "skipped" one above, where the same hand, card and move
  // read as "Mira was skipped".
  table.ignoreEffectsForThisTurn = true;
  ASSERT_TRUE(ApplyMove(table, Move("Draw1")));
  const MoveOutcome pass = ApplyMove(table, Move("SkippedTurn"));
  ASSERT_TRUE(pass);
  EXPECT_EQ(MoveCaption(pass, table, 2), "Mira passed");
}

TEST_F(MoveCaptionTest, ThePilesEndAndTheLocalPlayerReadAsSuch) {
  Seat({kBlue5, kGreen3}, kRed5, 3);
  // Emptied after Seat, which fills the deck. The draw still yields an outcome, but no card came
  // with it.
  table.deckList.clear();
  MoveOutcome draw = ApplyMove(table, Move("Draw1"));
  EXPECT_EQ(MoveCaption(draw, table, 2), "Mira found the pile empty");

  Seat({kBlue5, kGreen3}, kRedDraw2, 3);
  // Three cards are owed but the pile holds one: the caption counts the cards really taken, and
  // uses the singular.
  table.deckList = {kBlue5};
  const MoveOutcome take = ApplyMove(table, Move("DrawCardsAndSkipTurn"));
  EXPECT_EQ(MoveCaption(take, table, 2), "Mira took 1 card");

  // On Mira's own device she is "You"; the player she skips is named.
  Seat({kRedSkip, kBlue5}, kRed5);
  const MoveOutcome skip = ApplyMove(table, Play(kRedSkip));
  EXPECT_EQ(MoveCaption(skip, table, 0), "You played a red skip: Tom was skipped");
  // One outcome gives a different line on each device, and the verb follows: "Tom was skipped" but
  // "You were skipped".
  EXPECT_EQ(MoveCaption(skip, table, 1), "Mira played a red skip: You were skipped");
  // Goes on from the table that Mira's skip left, so it is now Tom who has to give up the turn.
  const MoveOutcome skipped = ApplyMove(table, Move("SkippedTurn"));
  EXPECT_EQ(MoveCaption(skipped, table, 1), "You were skipped");
}

TEST_F(MoveCaptionTest, AStartNamesWhoPlaysFirstAndASkippedMoveSaysNothing) {
  // This table is for the refused move at the end; the start is applied to an empty table of its
  // own.
  Seat({kRed7}, kRed5);
  GameTable fresh;
  StartGameInfos infos;
  infos.seats = {10, 20, 30};
  for (std::int32_t id = 0; id < kDeckSize; ++id) infos.deck.push_back(id);
  // The last argument is the id of the second seat, 20, so the player at index 1 begins.
  const MoveOutcome start =
      ApplyMove(fresh, GameAction(0, 0, "StartGame", BuildStartGameInfos(infos)), "20");
  ASSERT_TRUE(start) << start.skipReason;
  // The start filled usersOrder, so a name can be given only after it.
  fresh.usersOrder[1].Name = "Tom";
  EXPECT_EQ(MoveCaption(start, fresh, 2), "A new game: Tom plays first");
  EXPECT_EQ(MoveCaption(start, fresh, 1), "A new game: You play first");

  // Mira holds nothing but a red 7, so the blue 7 is refused and must leave no line under the
  // table.
  const MoveOutcome refused = ApplyMove(table, Play(kBlue7));
  ASSERT_FALSE(refused);
  EXPECT_EQ(MoveCaption(refused, table, 2), "");
}

// ShownName drops angle brackets and line breaks, then cuts what is left: 14 characters stay
// whole, while the 16 of "Abcdefghijklmnop" become the first 14 and an ellipsis. The accented name
// has 14 characters in 23 bytes and is therefore kept whole.
TEST(ShownNameTest, ANameCannotRestyleOrFloodTheTable) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"Mira", "Mira"},
      {"<color=#ff0000>Red</color>", "color=#ff0000R\xE2\x80\xA6"},
      {"Two\nlines", "Twolines"},
      {"Abcdefghijklmnop", "Abcdefghijklmn\xE2\x80\xA6"},
      // Characters, not bytes, are counted.
      {"\xC3\x89milie\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       "\xC3\x89milie\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownName(c.name), c.shown) << c.name;
}

}  // namespace
}  // namespace vesk::testing
