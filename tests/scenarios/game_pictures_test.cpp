// Offscreen pictures of the card game for a person to look at (written to
// game_pictures/ in the working folder): games in progress with two and five
// players, the colour choice, the points count and the leaderboard.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "room/room_session.h"
#include "room_screen/game_room_view.h"
#include "tests/room_screen/write_picture.h"
#include "tests/scenarios/deck_ids.h"
#include "tests/scenarios/game_fixture.h"

namespace vesk::testing {
namespace {

using namespace card;

class GamePictures : public GameTest {
 protected:
  void Write(Phone& phone, const std::string& name) { WritePicture(phone, "game_pictures", name); }
};

class GameInProgressPictures : public GamePictures, public ::testing::WithParamInterface<int> {};

TEST_P(GameInProgressPictures, SomeMovesIn) {
  const int players = GetParam();
  const auto phones = Party(players, true);
  AddBots(phones);
  ASSERT_TRUE(PlayUntil([&] { return LoggedActions().size() >= 7u; }, 300));
  ASSERT_TRUE(Settle());
  const std::string stem = "game_" + std::to_string(players);
  Write(*phones.front(), stem + "_owner");
  Write(*phones.back(), stem + "_guest");
}

INSTANTIATE_TEST_SUITE_P(Players, GameInProgressPictures, ::testing::Values(2, 5));

TEST_F(GamePictures, ColourChoicePointsCountAndLeaderboard) {
  const auto phones = Party(2, true);
  Phone& ada = *phones[0];
  Phone& bo = *phones[1];
  const std::vector<std::int32_t> skips = {23, 24, 48, 49, 73, 74, kWild};
  StartGame(ada, StackedDeck({skips, {100, 99, 63, 25, 50, 75, 0}}, kBlue9));
  for (const std::int32_t skip : {23, 24, 48, 49, 73, 74}) {
    ASSERT_TRUE(DragCard(ada, skip));
    ASSERT_TRUE(PlayUntil([&] { return TurnUid(ada) == Uid(ada); }, 10));
    ASSERT_TRUE(Settle());
  }
  ASSERT_TRUE(DragCard(ada, kWild));
  Frames(20);
  Write(ada, "colour_choice");
  ChooseColour(ada, "yellow");
  ASSERT_TRUE(PlayUntil([&] { return bo.Room().Session().endingState == "showingPoints"; }, 10));
  // The loser's points at their peak.
  for (int frame = 0; frame < 40; ++frame) Frame();
  Write(ada, "points_count_winner");
  Write(bo, "points_count_loser");
  ASSERT_TRUE(
      PlayUntil([&] { return ada.Shown("LeaderboardPopup") && bo.Shown("LeaderboardPopup"); }, 30));
  Frames(30);
  Write(ada, "leaderboard");
}

}  // namespace
}  // namespace vesk::testing
