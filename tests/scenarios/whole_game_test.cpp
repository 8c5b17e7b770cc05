// Whole games played by bots on two to five phones.
#include <gtest/gtest.h>

#include "game/scoring.h"
#include "room/room_session.h"
#include "room_screen/game_room_view.h"
#include "tests/scenarios/game_fixture.h"

namespace vesk::testing {
namespace {

// The parameter is the number of phones, each with a bot.
class WholeGame : public GameTest, public ::testing::WithParamInterface<int> {};

TEST_P(WholeGame, BotsPlayToTheEndAndEveryPhoneShowsTheLeaderboardOnce) {
  const std::vector<Phone*> phones = Party(GetParam());
  AddBots(phones);
  std::vector<int> leaderboardShown(phones.size(), 0);
  std::vector<bool> wasShown(phones.size(), false);
  // Counts openings, not frames: an opening is a change from hidden to shown since the last call.
  // Seen as hidden, shown, shown, hidden, the popup counts once. It has to be called from each
  // PlayUntil condition, since it notices nothing in between.
  auto watchLeaderboards = [&] {
    for (std::size_t i = 0; i < phones.size(); ++i) {
      const bool shown = phones[i]->Shown("LeaderboardPopup");
      if (shown && !wasShown[i]) ++leaderboardShown[i];
      wasShown[i] = shown;
    }
  };
  // Bots start one game only: the owner's bot stops starting once it is scored.
  bool scored = false;
  ASSERT_TRUE(PlayUntil([&] {
    watchLeaderboards();
    scored = StoredRoom().value("GamesPlayed", 0) == 1;
    if (scored) bots_.front()->startsGames = false;
    return scored && std::all_of(phones.begin(), phones.end(), [](Phone* phone) {
             return phone->Room().CurrentState() == GameRoomView::State::WAITING;
           });
  })) << Describe();
  // The condition never holds, so PlayUntil runs to its limit and returns false, which is the
  // expected result. The extra time is there to catch a leaderboard that opens a second time.
  ASSERT_TRUE(PlayUntil(
                  [&] {
                    watchLeaderboards();
                    return false;
                  },
                  5) == false);

  const nlohmann::ordered_json room = StoredRoom();
  ASSERT_EQ(room["Games"].size(), 1u);
  const std::int32_t prize = room["Games"][0]["Score"];
  const std::string winner = room["Games"][0]["Name"];
  EXPECT_GT(prize, 0);
  bool winnerScored = false;
  // The game's record is matched to a score by name, so the names must differ between phones.
  // After a single game the winner's total has to equal that game's prize.
  for (const auto& [id, score] : room["Scores"].items()) {
    if (score["Name"] == winner) winnerScored = score["Score"] == prize;
  }
  EXPECT_TRUE(winnerScored) << room.dump();
  for (std::size_t i = 0; i < phones.size(); ++i) {
    EXPECT_EQ(leaderboardShown[i], 1) << "phone " << i + 1;
  }
  EXPECT_GT(check_.Comparisons(), 10u);
}

// Two to five players, each count run as a test of its own.
INSTANTIATE_TEST_SUITE_P(Players, WholeGame, ::testing::Values(2, 3, 4, 5));

}  // namespace
}  // namespace vesk::testing
