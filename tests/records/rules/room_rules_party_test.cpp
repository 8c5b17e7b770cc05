// Whole parties of bots on the app's rules: every write the app makes in a
// room, from creating it to the last player leaving, passes them.
#include <gtest/gtest.h>

#include <sstream>

#include "records/rules/room_rules.h"
#include "tests/support/temp_folder.h"
#include "tests/support/watched_rules.h"
#include "tools/party_runner.h"

namespace vesk::testing {
namespace {

// Plays two games with a headless party made up of bots, sized by the test parameter, and then
// lets everybody leave. The backend gets the rules wrapped in a recorder, so refusals can be
// listed at the end with path, account and message.
class PartyOnTheRules : public ::testing::TestWithParam<int> {};

TEST_P(PartyOnTheRules, EveryWriteOfTwoWholeGamesAndTheLeavingPasses) {
  TempFolder folder;
  auto rules = std::make_shared<RoomRules>();
  auto watched = std::make_shared<WatchedRules>(rules);
  tools::PartySettings settings;
  settings.devices = settings.bots = GetParam();
  // Gives seeds 32, 33 and 35 for the three party sizes.
  settings.seed = 30 + static_cast<std::uint32_t>(GetParam());
  settings.dataDir = folder.path();
  settings.backendRules = watched;
  std::ostringstream out;
  std::ostringstream err;
  tools::HeadlessParty party(settings, out, err);
  std::string error;
  ASSERT_TRUE(party.Assemble(error)) << error << err.str();
  for (int games = 1; games <= 2; ++games) {
    ASSERT_TRUE(party.PlayUntilGames(games, error)) << error << err.str();
  }
  ASSERT_TRUE(party.Leave(error)) << error << err.str();
  for (const WatchedRules::Refusal& refused : watched->Refusals()) {
    ADD_FAILURE() << refused.path << " by " << refused.uid << ": " << refused.message;
  }
  EXPECT_EQ(err.str().find("Permission denied"), std::string::npos) << err.str();
  // Asked of the inner rules, which is why both pointers are kept. It must come after Leave, as a
  // game still live in the room would count.
  EXPECT_EQ(rules->LiveGames(), 0u) << "the room and its game are gone";
}

INSTANTIATE_TEST_SUITE_P(Players, PartyOnTheRules, ::testing::Values(2, 3, 5));

}  // namespace
}  // namespace vesk::testing
