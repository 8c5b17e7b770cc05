// A whole headless party from empty data folders, through every screen.
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "device/app_instance.h"
#include "app/project_client.h"
#include "app/view_manager.h"
#include "platform/engine/credential_store.h"
#include "platform/engine/element.h"
#include "platform/engine/platform.h"
#include "platform/engine/text.h"
#include "room/room_session.h"
#include "room_screen/game_room_view.h"
#include "screens/login_view.h"
#include "screens/room_options_view.h"
#include "tests/support/replication_check.h"
#include "tests/support/temp_folder.h"
#include "tools/party_runner.h"

namespace vesk::testing {
namespace {

ViewManager& Views(AppInstance& device) {
  return device.Client()->GetManager<ViewManager>();
}

GameRoomView& RoomOf(AppInstance& device) {
  return *Views(device).GetView<GameRoomView>();
}

// Both halves matter: the options view must be shown and the room view must have no element, so a
// device with a room still open over the selection does not count.
bool ShowsRoomSelection(AppInstance& device) {
  return Views(device).GetView<RoomOptionsView>()->IsShown() && RoomOf(device).Self() == nullptr;
}

tools::PartySettings ThreeBots(const std::filesystem::path& folder) {
  tools::PartySettings settings;
  settings.devices = 3;
  settings.bots = 3;
  settings.games = 2;
  settings.seed = 4;
  settings.dataDir = folder;
  return settings;
}

TEST(HeadlessParty, ThreeDevicesRegisterMeetPlayTwoGamesLeaveAndLogInOnTheNextStart) {
  TempFolder folder;
  const tools::PartySettings settings = ThreeBots(folder.path());
  std::ostringstream out;
  std::ostringstream err;
  {
    // The enclosing block destroys this party before the second one is built on the same data
    // folder, so the second finds only what was stored there.
    tools::HeadlessParty party(settings, out, err);
    party.Frame();
    for (std::size_t i = 0; i < party.DeviceCount(); ++i) {
      EXPECT_TRUE(Views(party.Device(i)).GetView<LoginView>()->IsShown()) << "device " << i + 1;
    }
    std::string error;
    ASSERT_TRUE(party.Assemble(error)) << error << err.str();
    ReplicationCheck check;
    for (std::size_t i = 0; i < party.DeviceCount(); ++i) {
      AppInstance& device = party.Device(i);
      // Attached once everybody is in the room and before the first game, so the comparisons cover
      // both games.
      check.Attach(i, RoomOf(device).Session());
      // Only a login through the screen stores what was typed.
      EXPECT_EQ(device.Platform().Credentials().Get("Email"),
                "party4-" + std::to_string(i + 1) + "@vesk.party");
      EXPECT_EQ(RoomOf(device).RoomData.Get()->RoomName,
                RoomOf(party.Device(0)).RoomData.Get()->RoomName);
    }
    for (int games = 1; games <= settings.games; ++games) {
      // The argument is a running total, not a number of further games: the calls pass 1 and then
      // 2, and the room ends with GamesPlayed at 2.
      ASSERT_TRUE(party.PlayUntilGames(games, error)) << error << err.str();
    }
    EXPECT_EQ(check.FirstDifference(), "");
    // An empty first difference would also come from a check that compared nothing, so a minimum
    // number of comparisons is required too.
    EXPECT_GT(check.Comparisons(), 20u);
    for (std::size_t i = 0; i < party.DeviceCount(); ++i) {
      // The room record is read before Leave, because afterwards the devices are back at the
      // selection with no room open.
      const auto room = RoomOf(party.Device(i)).RoomData.Get();
      EXPECT_EQ(room->GamesPlayed, 2) << "device " << i + 1;
      EXPECT_EQ(room->Games.size(), 2u) << "device " << i + 1;
    }
    ASSERT_TRUE(party.Leave(error)) << error << err.str();
    for (std::size_t i = 0; i < party.DeviceCount(); ++i) {
      EXPECT_TRUE(ShowsRoomSelection(party.Device(i))) << "device " << i + 1;
    }
  }
  // Copied here because the second party below writes to the same stream.
  const std::string told = out.str();
  EXPECT_NE(told.find("Bot 1 shared room "), std::string::npos) << told;
  EXPECT_NE(told.find("game 1: "), std::string::npos) << told;
  EXPECT_NE(told.find("game 2: "), std::string::npos) << told;

  // The next start: nobody touches the screens, every device logs in by itself.
  tools::HeadlessParty again(settings, out, err);
  auto everyoneIn = [&] {
    for (std::size_t i = 0; i < again.DeviceCount(); ++i) {
      // The null check has to come first: ShowsRoomSelection goes through Client() and would
      // dereference null on a device that has no client yet.
      if (again.Device(i).Client() == nullptr || !ShowsRoomSelection(again.Device(i))) return false;
    }
    return true;
  };
  // At most 3600 frames, ending early once every device is in. Running out is reported by the
  // assertion that follows, not by the loop.
  for (int frame = 0; frame < 60 * 60 && !everyoneIn(); ++frame) again.Frame();
  ASSERT_TRUE(everyoneIn()) << err.str();
  for (std::size_t i = 0; i < again.DeviceCount(); ++i) {
    engine::Element* name =
        Views(again.Device(i)).GetView<RoomOptionsView>()->Self()->Find("ProfilePage/UsernameText");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetComponent<engine::Text>()->text, "Bot " + std::to_string(i + 1));
  }
}

// Where two texts first differ, line by line, with both versions.
std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream left(a);
  std::istringstream right(b);
  std::string l;
  std::string r;
  for (int line = 1;; ++line) {
    const bool more = static_cast<bool>(std::getline(left, l));
    if (more != static_cast<bool>(std::getline(right, r))) {
      return "line " + std::to_string(line) + ": one text ends here";
    }
    if (!more) return "";
    if (l != r) return "line " + std::to_string(line) + ":\n  " + l + "\n  " + r;
  }
}

TEST(HeadlessParty, TheSameSeedFromEmptyFoldersPlaysTheSameParty) {
  // What the command prints and traces, from a fresh folder.
  auto play = [] {
    // Each call has its own folder, so no account or room of the first run can reach the second.
    TempFolder folder;
    tools::PartySettings settings = ThreeBots(folder.path());
    settings.games = 1;
    settings.seed = 7;  // a short game
    settings.traceFile = folder / "trace.jsonl";
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(tools::RunHeadlessParty(settings, out, err), 0) << err.str();
    std::ifstream file(settings.traceFile);
    // The trace is read into the returned string while the folder still exists; it goes when the
    // lambda ends.
    return std::pair{out.str(), std::string(std::istreambuf_iterator<char>(file), {})};
  };
  const auto [told, trace] = play();
  const auto [toldAgain, traceAgain] = play();
  EXPECT_NE(told.find("game 1: "), std::string::npos) << told;
  // Two empty traces would be equal as well, so this first proves that the trace holds moves.
  EXPECT_NE(trace.find("\"Action\":\"PlayCard\""), std::string::npos);
  // Comparing inside EXPECT_TRUE keeps a failure down to the first differing line instead of
  // printing both texts whole.
  EXPECT_TRUE(told == toldAgain) << FirstDifference(told, toldAgain);
  EXPECT_TRUE(trace == traceAgain) << FirstDifference(trace, traceAgain);
}

TEST(HeadlessParty, TheCommandTellsTheGamesAndDumpsTheRoomBeforeLeavingIt) {
  TempFolder folder;
  tools::PartySettings settings = ThreeBots(folder.path());
  // The two counts are lowered together, since a party with fewer bots than devices is refused, as
  // the end of this test shows.
  settings.devices = settings.bots = 2;
  settings.games = 1;
  settings.dumpDbFile = folder / "tree.json";
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(tools::RunHeadlessParty(settings, out, err), 0) << err.str();
  const std::string told = out.str();
  EXPECT_NE(told.find("game 1: Bot "), std::string::npos) << told;
  EXPECT_NE(told.find("leaderboard after 1 game:\n  1. Bot "), std::string::npos) << told;

  std::ifstream file(settings.dumpDbFile);
  const nlohmann::ordered_json tree = nlohmann::ordered_json::parse(file);
  // The room is still in the tree only because the dump is written before the bots leave. Its key
  // is not known here, so the single entry is reached through begin().
  ASSERT_EQ(tree["gameRooms"].size(), 1u);
  EXPECT_EQ(tree["gameRooms"].begin().value()["GamesPlayed"], 1);
  EXPECT_EQ(tree["usersdata"].size(), 2u);

  // One bot for two devices: the command answers 2, which sets refused settings apart from the 0
  // of a finished party.
  settings.bots = 1;
  EXPECT_EQ(tools::RunHeadlessParty(settings, out, err), 2);
}

}  // namespace
}  // namespace vesk::testing
