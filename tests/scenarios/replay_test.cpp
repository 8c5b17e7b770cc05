// The replay of the log on every phone: moves that do not fit the game are
// skipped alike everywhere, and a seat without a tile still completes its
// moves.
#include <gtest/gtest.h>

#include "backend/network_controller.h"
#include "room/room_session.h"
#include "room_screen/game_room_view.h"
#include "tests/scenarios/deck_ids.h"
#include "tests/scenarios/game_fixture.h"

namespace vesk::testing {
namespace {

using namespace card;

// Moves the referee would refuse, written all the same: how the phones
// replay a log that holds them (a log from before the referee, or a service
// that runs without one).
class Replay : public GameTest {
 protected:
  Replay() : GameTest(RoomRulesSettings{.referee = false}) {}
};

TEST_F(Replay, MovesThatDoNotFitAreSkippedAndTheGameGoesOn) {
  const auto phones = Party(2);
  Phone& ada = *phones[0];
  StartGame(ada, StackedDeck({BlueHand(kBlue7), GreenHand()}, kBlue9));
  const GameTable before = Table(*phones[1]);
  struct Written {
    std::int32_t cardId;
    const char* action;
  };
  // Written straight into the log, as a faulty or hostile client could.
  const Written faulty[] = {
      {-1, "Fly"},           // no move of the game
      {999, "PlayCard"},     // no card at all
      {26, "PlayCard"},      // a card Ada does not hold
      {kDraw4, "PlayCard"},  // a black card instead of its chosen face
  };
  // Ids counted here: Ada's record may not show her last write yet.
  std::int32_t id = 1;
  for (const Written& move : faulty) {
    Task<void> written = ada.Await(ada.Controller().SendNextVeskGameMove(
        code_, GameAction(id++, move.cardId, move.action, ""), nullptr));
    ASSERT_TRUE(written.Succeeded()) << written.Error().message;
  }
  ASSERT_TRUE(Settle());
  for (Phone* phone : phones) {
    EXPECT_TRUE(phone->Room().Session().gameQueue.empty());
    EXPECT_EQ(Table(*phone).usersOrder.size(), 2u);
    EXPECT_EQ(Table(*phone).deckList, before.deckList);
    EXPECT_EQ(Table(*phone).lastCardPlayed.Id, kBlue9);
    EXPECT_EQ(TurnUid(*phone), Uid(ada));
  }
  // (Ada wrote them, so only Bo replays them.)
  Phone& bo = *phones[1];
  EXPECT_TRUE(bo.LogHas("Skipping move 1: \"Fly\" is no move of the game"));
  EXPECT_TRUE(bo.LogHas("Skipping move 2 (PlayCard): card id 999 is not a card"));
  EXPECT_TRUE(bo.LogHas("Skipping move 3 (PlayCard)"));
  EXPECT_TRUE(bo.LogHas("Skipping move 4 (PlayCard)"));
  // The game goes on after them.
  ASSERT_TRUE(DragCard(ada, kBlue7));
  ASSERT_TRUE(Settle());
  for (Phone* phone : phones) EXPECT_EQ(Table(*phone).lastCardPlayed.Id, kBlue7);
}

// A device whose record is a notification behind writes a move under an Id
// that is taken already: the service refuses it, and the device says so
// instead of believing it stored.
TEST_F(Replay, AMoveUnderATakenIdIsRefusedAndTheWriterLogsIt) {
  const auto phones = Party(2);
  Phone& ada = *phones[0];
  Phone& bo = *phones[1];
  StartGame(ada, StackedDeck({BlueHand(kBlue7), GreenHand()}, kBlue9));
  // Move 1 lands in the log before Ada's phone has heard of it; she drops
  // the same card (one in view, so the drop comes in the next frame).
  constexpr std::int32_t kBlue3 = 6;
  bo.Controller().SendNextVeskGameMove(code_, GameAction(1, kBlue3, "PlayCard", ""), nullptr);
  bo.Instance().Backend().WaitUntilIdle();
  ASSERT_TRUE(DragCard(ada, kBlue3));
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(
      ada.LogHas("Move 1 (PlayCard) was not written: Permission denied: a move: a move "
                 "Id is written once"));
  EXPECT_EQ(LoggedActions(), (std::vector<std::string>{"StartGame", "PlayCard"}));
}

TEST_F(Replay, ASeatWithoutATileStillCompletesItsMoves) {
  const auto phones = Party(2);
  Phone& ada = *phones[0];
  Phone& bo = *phones[1];
  StartGame(ada, StackedDeck({BlueHand(kBlue7), GreenHand()}, kBlue9, {kGreen4}));
  // Bo's phone shows Ada in no tile.
  for (engine::Element* tile : bo.Room().Tiles()._chatViews) tile->GetChild(1)->SetName("Cover");
  ASSERT_TRUE(DragCard(ada, kBlue7));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Table(bo).lastCardPlayed.Id, kBlue7);
  // Bo draws by himself and passes; Ada presses the deck: her draw completes
  // on Bo's phone too.
  ASSERT_TRUE(PlayUntil([&] { return TurnUid(ada) == Uid(ada); }, 10));
  ASSERT_TRUE(Settle());
  PressDeck(ada);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(CardsOf(bo, ada), 7);
  EXPECT_EQ(TurnUid(bo), Uid(bo));
  EXPECT_TRUE(bo.Room().Session().gameQueue.empty());
}

}  // namespace
}  // namespace vesk::testing
