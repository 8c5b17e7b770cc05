// What a turn reaching the local player does: the automatic draw, and the
// deck pressed with a card to play.
#include <gtest/gtest.h>

#include "room/room_session.h"
#include "room_screen/game_room_view.h"
#include "tests/scenarios/deck_ids.h"
#include "tests/scenarios/game_fixture.h"

namespace vesk::testing {
namespace {

using namespace card;

// The parameter says whether the card Bo draws can be played on Ada's blue 7.
class AutomaticDraw : public GameTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AutomaticDraw, DrawsAfterTwoSecondsAndPassesOnlyWithNothingToPlay) {
  const bool drawnCardPlays = GetParam();
  const auto phones = Party(2);
  Phone& ada = *phones[0];
  Phone& bo = *phones[1];
  // Ada plays a blue 7; nothing of Bo's follows it, and Bo draws the next card.
  StartGame(ada, StackedDeck({BlueHand(kBlue7), GreenHand()}, kBlue9,
                             {drawnCardPlays ? kBlue7b : kGreen4}));
  // -1 means not yet seen. The listener stores a clock time, which is never negative, so the waits
  // below test for 0 or more.
  double turnReachedBo = -1;
  double drawWritten = -1;
  // Both times are taken from Bo's own clock. wroteIt tells the two moves apart: Ada's card
  // reaches Bo as a move he did not write, while the draw counts only when his phone wrote it.
  Game(bo).moveApplied.AddListener([&](const GameAction& move, bool wroteIt) {
    const double now = bo.Platform().Time().time;
    if (move.Action == "PlayCard" && !wroteIt) turnReachedBo = now;
    if (move.Action == "Draw1" && wroteIt) drawWritten = now;
  });
  ASSERT_TRUE(DragCard(ada, kBlue7));
  ASSERT_TRUE(PlayUntil([&] { return turnReachedBo >= 0; }, 5));
  // While the automatic draw is pending the deck cannot be pressed, so the draw measured next is
  // not one by hand.
  EXPECT_FALSE(DeckInteractable(bo));
  ASSERT_TRUE(PlayUntil([&] { return drawWritten >= 0; }, 5));
  // The tolerance is one and a half frames at 60 per second, 0.025 seconds, because moves are only
  // seen frame by frame.
  EXPECT_NEAR(drawWritten - turnReachedBo, 2.0, 1.5 / 60);
  ASSERT_TRUE(Settle());

  // Seven dealt cards and the drawn one.
  EXPECT_EQ(CardsOf(bo, bo), 8);
  // A drawn card that fits is not played for Bo: the log ends with his draw, the turn stays with
  // him and the deck opens. Otherwise "SkippedTurn" follows by itself and the turn goes back to
  // Ada.
  if (drawnCardPlays) {
    EXPECT_EQ(LoggedActions(), (std::vector<std::string>{"StartGame", "PlayCard", "Draw1"}));
    EXPECT_TRUE(DeckInteractable(bo));
    for (Phone* phone : phones) EXPECT_EQ(TurnUid(*phone), Uid(bo));
  } else {
    EXPECT_EQ(LoggedActions(),
              (std::vector<std::string>{"StartGame", "PlayCard", "Draw1", "SkippedTurn"}));
    for (Phone* phone : phones) EXPECT_EQ(TurnUid(*phone), Uid(ada));
  }
}

INSTANTIATE_TEST_SUITE_P(DrawnCard, AutomaticDraw, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "Plays" : "DoesNotPlay");
});

class Turns : public GameTest {};

// Ada could play her blue 7 on the blue 9, so drawing is her choice here. The stacked green 4 does
// not fit, and her single press therefore writes two moves, the draw and the pass.
TEST_F(Turns, PressingTheDeckWithACardToPlayStillDrawsAndPasses) {
  const auto phones = Party(2);
  Phone& ada = *phones[0];
  Phone& bo = *phones[1];
  StartGame(ada, StackedDeck({BlueHand(kBlue7), GreenHand()}, kBlue9, {kGreen4}));
  ASSERT_TRUE(DeckInteractable(ada));
  PressDeck(ada);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(LoggedActions(), (std::vector<std::string>{"StartGame", "Draw1", "SkippedTurn"}));
  EXPECT_EQ(HandCards(ada), 8);
  for (Phone* phone : phones) {
    EXPECT_EQ(CardsOf(*phone, ada), 8);
    EXPECT_EQ(TurnUid(*phone), Uid(bo));
  }
  // The writer of the pair replays only its own "SkippedTurn", which passes its turn.
  EXPECT_EQ(ada.LogCount("ACTION ADDED Draw1"), 0);
  EXPECT_EQ(ada.LogCount("ACTION ADDED SkippedTurn"), 1);
  EXPECT_EQ(bo.LogCount("ACTION ADDED Draw1"), 1);
  EXPECT_EQ(bo.LogCount("ACTION ADDED SkippedTurn"), 1);
}

}  // namespace
}  // namespace vesk::testing
