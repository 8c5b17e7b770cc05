// The pace after a scored game: the leaderboard stays until everybody seated
// has pressed continue, or 10 s of game time; a table of bots goes on at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/engine/platform.h"
#include "platform/engine/text.h"
#include "render/offscreen.h"
#include "room/room_session.h"
#include "room_screen/game_room_view.h"
#include "tests/scenarios/deck_ids.h"
#include "tests/scenarios/game_fixture.h"

namespace vesk::testing {
namespace {

using namespace card;

constexpr const char* kStart = "MainPage/CentralVeskGame/WaitingState/StartGame";
constexpr const char* kPlayersInfo = "MainPage/CentralVeskGame/WaitingState/PlayersInfo";

class LeaderboardPace : public GameTest {
 protected:
  // Ada (the owner) wins a game by playing seven skips against Bo; runs until
  // both phones show the leaderboard in the waiting room.
  void AdaWins() {
    Party(2);
    Phone& ada = *party_[0];
    const std::vector<std::int32_t> skips = {23, 24, 48, 49, 73, 74, 98};
    StartGame(ada, StackedDeck({skips, GreenHand()}, kBlue9));
    for (const std::int32_t skip : skips) {
      ASSERT_TRUE(DragCard(ada, skip)) << skip;
      ASSERT_TRUE(PlayUntil(
          [&] {
            return TurnUid(ada) == Uid(ada) ||
                   ada.Room().CurrentState() == GameRoomView::State::ENDING;
          },
          10));
      ASSERT_TRUE(Settle());
    }
    ASSERT_TRUE(PlayUntil(
        [&] {
          return std::all_of(party_.begin(), party_.end(), [](Phone* phone) {
            return phone->Room().CurrentState() == GameRoomView::State::WAITING &&
                   phone->Shown("LeaderboardPopup");
          });
        },
        30));
    shownAt_ = Now();
  }
  double Now() { return party_.front()->Platform().Time().time; }
  // The bots stop, and the game they began is dealt everywhere: nothing is
  // on its way when the test ends.
  void DealtEverywhere() {
    bots_.clear();
    ASSERT_TRUE(PlayUntil(
        [&] {
          return std::all_of(party_.begin(), party_.end(), [](Phone* phone) {
            return phone->Room().CurrentState() == GameRoomView::State::PLAYING &&
                   !Table(*phone).usersOrder.empty();
          });
        },
        10));
    ASSERT_TRUE(Settle());
  }
  bool NextGameBegun() { return StoredRoom().value("RoomState", "") == "playing"; }

  double shownAt_ = 0;
};

TEST_F(LeaderboardPace, TheOwnersBotWaitsForThePersonAtTheTable) {
  ASSERT_NO_FATAL_FAILURE(AdaWins());
  Phone& ada = *party_[0];
  Phone& bo = *party_[1];
  AddBots({&ada});
  // Ada's bot has continued; Bo, a person, has not yet.
  ASSERT_FALSE(PlayUntil([&] { return NextGameBegun(); }, 5));
  EXPECT_FALSE(ada.Shown("LeaderboardPopup"));
  EXPECT_FALSE(ada.Shown(kStart));
  const std::string info = ada.Find(kPlayersInfo)->GetComponent<engine::Text>()->text;
  EXPECT_NE(info.find("Waiting for Bo to continue"), std::string::npos) << info;
  EXPECT_TRUE(bo.Shown("LeaderboardPopup"));
  EXPECT_EQ(StoredRoom()["Continued"][ada.AccountId()], 1);
  // For a person to look at (room_pictures/ in the working folder).
  const std::filesystem::path folder = std::filesystem::current_path() / "room_pictures";
  std::filesystem::create_directories(folder);
  std::string error;
  EXPECT_TRUE(render::WriteScreenshot(ada.Platform(), folder / "pace_owner_waits.png", &error))
      << error;

  bo.Tap("LeaderboardPopup/ContinueButton");
  ASSERT_TRUE(PlayUntil([&] { return NextGameBegun(); }, 3)) << Describe();
  EXPECT_LT(Now() - shownAt_, 10);
  DealtEverywhere();
  for (const auto& refused : rules_->Refusals()) ADD_FAILURE() << refused.path << ": " << refused.message;
}

TEST_F(LeaderboardPace, NobodyWaitsLongerThanTenSeconds) {
  ASSERT_NO_FATAL_FAILURE(AdaWins());
  Phone& ada = *party_[0];
  AddBots({&ada});
  ASSERT_TRUE(PlayUntil([&] { return NextGameBegun(); }, 15)) << Describe();
  const double waited = Now() - shownAt_;
  EXPECT_GE(waited, RoomSession::kLeaderboardPaceSeconds);
  EXPECT_LT(waited, RoomSession::kLeaderboardPaceSeconds + 2);
  DealtEverywhere();
  // Bo never pressed continue; the new game took his leaderboard away.
  EXPECT_FALSE(party_[1]->Shown("LeaderboardPopup"));
}

TEST_F(LeaderboardPace, ATableOfBotsGoesOnAtOnce) {
  ASSERT_NO_FATAL_FAILURE(AdaWins());
  AddBots(party_);
  ASSERT_TRUE(PlayUntil([&] { return NextGameBegun(); }, 5)) << Describe();
  EXPECT_LT(Now() - shownAt_, 3);
  DealtEverywhere();
}

}  // namespace
}  // namespace vesk::testing
