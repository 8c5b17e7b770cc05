// The cards' effects as every phone sees them: reverse, skip, stacked draws
// and the colour of a wild card.
#include <gtest/gtest.h>

#include "platform/engine/image.h"
#include "game/rules.h"
#include "room/room_session.h"
#include "room_screen/game_room_view.h"
#include "tests/scenarios/deck_ids.h"
#include "tests/scenarios/game_fixture.h"

namespace vesk::testing {
namespace {

using namespace card;

constexpr const char* kRing = "MainPage/CentralVeskGame/PlayingState/TurnCircle";
constexpr const char* kActiveCard = "MainPage/CentralVeskGame/PlayingState/ActiveCard";

class CardEffects : public GameTest {};

// A step of -1 from the first of two players wraps round to the second, so the turn moves on as it
// would forwards. The log shows that a reverse writes no skipped turn.
TEST_F(CardEffects, ReverseWithTwoPlayersTurnsTheDirectionAndTheOtherPlayerIsNext) {
  const auto phones = Party(2);
  StartGame(*phones[0], StackedDeck({BlueHand(kBlueReverse), GreenHand()}, kBlue9));
  ASSERT_TRUE(DragCard(*phones[0], kBlueReverse));
  ASSERT_TRUE(Settle());
  for (Phone* phone : phones) {
    EXPECT_EQ(Table(*phone).turnIncreaser, -1);
    EXPECT_EQ(TurnUid(*phone), Uid(*phones[1]));
    EXPECT_EQ(phone->Find(kRing)->localScale().x, -1);
  }
  EXPECT_EQ(LoggedActions(), (std::vector<std::string>{"StartGame", "PlayCard"}));
  // The writer of a single move never replays it.
  EXPECT_EQ(phones[0]->LogCount("ACTION ADDED PlayCard"), 0);
  EXPECT_EQ(phones[1]->LogCount("ACTION ADDED PlayCard"), 1);
}

class Skip : public GameTest, public ::testing::WithParamInterface<int> {};

TEST_P(Skip, PassesTheSkippedPlayersTurnAndTheNextPlaysNormally) {
  const int players = GetParam();
  const auto phones = Party(players);
  std::vector<std::vector<std::int32_t>> hands = {BlueHand(kBlueSkip), GreenHand()};
  // The third player needs cards that follow a blue skip: with none, the phone would draw by
  // itself and add moves to the log checked below.
  if (players == 3) hands.push_back({7, 8, 9, 10, 11, 12, 15});  // blue 4 to 8
  StartGame(*phones[0], StackedDeck(hands, kBlue9));
  ASSERT_TRUE(DragCard(*phones[0], kBlueSkip));
  ASSERT_TRUE(Settle());
  // Two players: the skipped player's pass gives the turn back to the player
  // of the skip; three: to the third.
  Phone& next = *phones[players == 2 ? 0 : 2];
  for (Phone* phone : phones) EXPECT_EQ(TurnUid(*phone), Uid(next));
  EXPECT_EQ(LoggedActions(), (std::vector<std::string>{"StartGame", "PlayCard", "SkippedTurn"}));
  // The skip's effect is served: a normal turn with cards to play.
  EXPECT_TRUE(DeckInteractable(next));
  EXPECT_FALSE(Game(next).HasActedThisTurn());
}

INSTANTIATE_TEST_SUITE_P(Players, Skip, ::testing::Values(2, 3));

// Two draw-twos add up: 2 + 2 = 4, which takes Cyd from 7 cards to 11. RedHand() holds no
// draw-two, so Cyd cannot answer and the chain ends there.
TEST_F(CardEffects, DrawTwoAnsweredByDrawTwoMakesTheNextPlayerTakeFour) {
  const auto phones = Party(3);
  Phone& ada = *phones[0];
  Phone& bo = *phones[1];
  Phone& cyd = *phones[2];
  StartGame(ada,
            StackedDeck({BlueHand(kBlueDraw2), {kGreenDraw2, 26, 27, 28, 29, 30, 31}, RedHand()},
                        kBlue9));
  ASSERT_TRUE(DragCard(ada, kBlueDraw2));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(bo.Shown("AnswerWith4or2Popup"));
  DismissAnswerHint(bo);
  // With a draw-two to answer, only a draw-two goes.
  const int refusals = SoundsPlayed(bo, "Negative Game Impact 05.mp3");
  // DragCard() returns true for a refused card too: it tells that the drag was carried out. The
  // sound and the seven cards left tell that the card came back.
  ASSERT_TRUE(DragCard(bo, 26));
  EXPECT_EQ(SoundsPlayed(bo, "Negative Game Impact 05.mp3"), refusals + 1);
  EXPECT_EQ(HandCards(bo), 7);
  ASSERT_TRUE(DragCard(bo, kGreenDraw2));

  // Cyd takes the four at once; the turn passes once two of them have arrived.
  int arrivedWhenTurnPassed = -1;
  // The value -1 means not seen yet, so the hand is read just once, at the first check that finds
  // the turn passed. Cyd has no turn before the answer arrives either; asking for 11 cards in the
  // table data rules that time out. The hand on the screen lags behind: 7 + 2 = 9 cards.
  ASSERT_TRUE(PlayUntil(
      [&] {
        if (arrivedWhenTurnPassed < 0 &&
            !Game(cyd).IsLocalTurn() && CardsOf(cyd, cyd) == 11) {
          arrivedWhenTurnPassed = HandCards(cyd);
        }
        return arrivedWhenTurnPassed >= 0;
      },
      30));
  EXPECT_EQ(arrivedWhenTurnPassed, 9);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(HandCards(cyd), 11);
  EXPECT_EQ(LoggedActions(), (std::vector<std::string>{"StartGame", "PlayCard", "PlayCard",
                                                       "DrawCardsAndSkipTurn"}));
  for (Phone* phone : phones) {
    EXPECT_EQ(Table(*phone).cardsToDrawStack, 0);
    EXPECT_EQ(TurnUid(*phone), Uid(ada));
  }
}

TEST_F(CardEffects, DrawFourAnsweredByDrawFourStacksEightOnEveryPhone) {
  const auto phones = Party(3);
  Phone& ada = *phones[0];
  Phone& bo = *phones[1];
  Phone& cyd = *phones[2];
  std::vector<std::int32_t> stackAtAnswer(phones.size(), -1);
  for (std::size_t i = 0; i < phones.size(); ++i) {
    // The stack is read as the answer is applied, since it is emptied once Cyd takes the cards.
    // Move ids start at 0 with StartGame, so the answer is move 2. The index is captured by value,
    // because the loop variable is gone when the listener runs.
    Game(*phones[i]).moveApplied.AddListener([&, i](const GameAction& move, bool) {
      if (move.Id == 2) stackAtAnswer[i] = Table(*phones[i]).cardsToDrawStack;
    });
  }
  StartGame(ada,
            StackedDeck({BlueHand(kDraw4), {kDraw4b, 26, 27, 28, 29, 30, 31}, RedHand()}, kBlue9));
  ASSERT_TRUE(DragCard(ada, kDraw4));
  EXPECT_TRUE(ada.Shown("ChooseColorPopup"));
  ChooseColour(ada, "red");
  ASSERT_TRUE(Settle());
  DismissAnswerHint(bo);
  ASSERT_TRUE(DragCard(bo, kDraw4b));
  ChooseColour(bo, "blue");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(stackAtAnswer, (std::vector<std::int32_t>{8, 8, 8}));
  const nlohmann::ordered_json moves = LoggedMoves();
  ASSERT_EQ(moves.size(), 4u);
  // The log has the id of the coloured face, not of the card dragged: card 100 in red is written
  // as 108, card 101 in blue as 111.
  EXPECT_EQ(moves[1]["CardId"], 108);
  EXPECT_EQ(moves[2]["CardId"], 111);
  EXPECT_EQ(moves[2]["Infos"], "4");
  EXPECT_EQ(moves[3]["Action"], "DrawCardsAndSkipTurn");
  // Cyd held 7 cards and took the stack of 4 + 4, which makes 15.
  EXPECT_EQ(CardsOf(cyd, cyd), 15);
}

// One card with the colour picked for it, then what must come of it: the face's id, the infos in
// the log and the picture on the table.
struct ColourCase {
  std::int32_t card;
  const char* colour;
  std::int32_t face;
  const char* infos;
  const char* picture;
};

class ColourChoice : public GameTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ColourChoice, WritesTheFaceAndEveryPhoneFollowsIt) {
  const ColourCase& c = GetParam();
  const auto phones = Party(2);
  StartGame(*phones[0], StackedDeck({BlueHand(c.card), GreenHand()}, kBlue9));
  ASSERT_TRUE(DragCard(*phones[0], c.card));
  ChooseColour(*phones[0], c.colour);
  ASSERT_TRUE(Settle());
  // (The next player takes a draw-four's stack.)
  const nlohmann::ordered_json moves = LoggedMoves();
  // This is a lower bound only, as the draw-four case logs a further move. Index 1 is the play
  // itself, right after StartGame.
  ASSERT_GE(moves.size(), 2u);
  EXPECT_EQ(moves[1]["CardId"], c.face);
  EXPECT_EQ(moves[1]["Infos"], c.infos);
  EXPECT_EQ(phones[0]->Find(kActiveCard)->GetComponent<engine::Image>()->sprite, c.picture);
  for (Phone* phone : phones) {
    EXPECT_EQ(Table(*phone).lastCardPlayed.Id, c.face);
    EXPECT_EQ(Table(*phone).deckList.front(), c.face);
  }
}

// The test names are made from the card alone, so a second case with the same card would need
// another naming rule: GoogleTest wants names unique within a suite.
INSTANTIATE_TEST_SUITE_P(
    Faces, ColourChoice,
    ::testing::Values(ColourCase{kWild, "green", 114, "", "Cards/Vesk/nou cards_wild colorgreen"},
                      ColourCase{kDraw4, "blue", 111, "4", "Cards/Vesk/nou cards_wild draw4blue"}),
    [](const auto& info) { return std::string(info.param.card == kWild ? "Wild" : "DrawFour"); });

TEST_F(CardEffects, AfterAGreenWildOnlyGreenAndBlackCardsFollow) {
  const auto phones = Party(2);
  // Bo holds a green card, a black card and a blue one.
  StartGame(*phones[0],
            StackedDeck({BlueHand(kWild), {26, kDraw4b, kBlue7, 27, 28, 29, 30}}, kBlue9));
  ASSERT_TRUE(DragCard(*phones[0], kWild));
  ChooseColour(*phones[0], "green");
  ASSERT_TRUE(Settle());
  // The rule is asked with the table and the seat as Bo's phone has them. The chosen colour
  // counts, so the blue 7 fails although the game began on blue.
  const GameTable& next = Table(*phones[1]);
  const int seat = Game(*phones[1]).LocalSeat();
  EXPECT_TRUE(CanBePlayed(next, seat, 26));
  EXPECT_TRUE(CanBePlayed(next, seat, kDraw4b));
  EXPECT_FALSE(CanBePlayed(next, seat, kBlue7));
}

}  // namespace
}  // namespace vesk::testing
