// A bot in its room: it answers the popup on top first, and one that cannot
// get at what it wants says so and stops the party.
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/app_instance.h"
#include "app/project_client.h"
#include "app/view_manager.h"
#include "platform/engine/element.h"
#include "platform/engine/image.h"
#include "platform/engine/platform.h"
#include "room_screen/game_room_view.h"
#include "tests/support/temp_folder.h"
#include "tools/bot.h"
#include "tools/party_runner.h"

namespace vesk::testing {
namespace {

constexpr int kFramesPerSecond = 60;

// Two bots in the waiting room of one room.
class BotInRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tools::PartySettings settings;
    settings.devices = settings.bots = 2;
    settings.seed = 3;
    settings.dataDir = folder_.path();
    party = std::make_unique<tools::HeadlessParty>(settings, out, err);
    std::string error;
    ASSERT_TRUE(party->Assemble(error)) << error << err.str();
  }

  // The room screen of the second device, which does not own the room.
  engine::Element& GuestRoom() {
    AppInstance& guest = party->Device(1);
    return *guest.Client()->GetManager<ViewManager>().GetView<GameRoomView>()->Self();
  }

  TempFolder folder_;
  std::ostringstream out;
  std::ostringstream err;
  std::unique_ptr<tools::HeadlessParty> party;
};

TEST_F(BotInRoomTest, StackedPopupsAreAnsweredTopFirstAndWaitingWithNothingToDoIsNoBlock) {
  tools::Bot bot(party->Device(1), 7);
  bot.startsGames = false;
  auto run = [&](int frames, const std::function<bool()>& done) {
    for (int frame = 0; frame < frames && !done(); ++frame) {
      bot.Step();
      party->Frame();
    }
  };
  run(45 * kFramesPerSecond, [] { return false; });
  EXPECT_EQ(bot.CannotAct(), "");

  // The owner left right after winning: the host change comes under the leaderboard.
  engine::Element* hostChange = GuestRoom().Find("HostChangePopup");
  engine::Element* leaderboard = GuestRoom().Find("LeaderboardPopup");
  hostChange->SetActive(true);
  leaderboard->SetActive(true);
  std::vector<std::string> closed;
  run(10 * kFramesPerSecond, [&] {
    for (engine::Element* popup : {leaderboard, hostChange}) {
      if (!popup->activeSelf() &&
          std::find(closed.begin(), closed.end(), popup->name()) == closed.end()) {
        closed.push_back(popup->name());
      }
    }
    return closed.size() == 2;
  });
  EXPECT_EQ(closed, (std::vector<std::string>{"LeaderboardPopup", "HostChangePopup"}));
  EXPECT_EQ(bot.CannotAct(), "");
}

// A bot whose host-change popup lies under a veil without any button.
class BlockedBotTest : public BotInRoomTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BlockedBotTest, SaysWhatItWaitedForAfterThirtySecondsAndThePartyStopsWithThatLine) {
  engine::Element& room = GuestRoom();
  room.Find("HostChangePopup")->SetActive(true);
  engine::Element* veil = room.platform().CreateElement("Veil", &room);
  veil->SetSize({engine::Platform::kCanvasWidth, engine::Platform::kCanvasHeight});
  veil->AddComponent<engine::Image>();

  const double start = party->GameTime();
  std::string error;
  const bool ended =
      GetParam() == std::string("Leave") ? party->Leave(error) : party->PlayUntilGames(1, error);
  EXPECT_FALSE(ended);
  const std::string line =
      "Bot 2 cannot act: for 30 s on the room screen it wanted to tap "
      "Canvas/GameRoomPage/HostChangePopup/ContinueButton, which a tap could not reach: "
      "Canvas/GameRoomPage/Veil is on top of it";
  EXPECT_TRUE(error.starts_with(line + "\n")) << error;
  EXPECT_GE(party->GameTime() - start, tools::Bot::kLongestBlock);
  EXPECT_LT(party->GameTime() - start, tools::Bot::kLongestBlock + 2);
  // Its device logged it, once.
  const std::string logged = err.str();
  const std::size_t at = logged.find("[phone-2] " + line);
  EXPECT_NE(at, std::string::npos) << logged;
  EXPECT_EQ(logged.find(line, at + line.size()), std::string::npos) << logged;
}

INSTANTIATE_TEST_SUITE_P(LeavingAndPlaying, BlockedBotTest,
                         ::testing::Values("Leave", "PlayUntilGames"));

}  // namespace
}  // namespace vesk::testing
