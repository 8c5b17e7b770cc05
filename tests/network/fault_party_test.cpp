#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/network/fault_lab.h"
#include "tests/network/party_processes.h"
#include "tests/support/temp_folder.h"

namespace vesk::testing {
namespace {

using namespace std::chrono_literals;

// Three players on three hosts and the server on a fourth, every player's
// link slowed to 60 ms ± 20 each way; one player is cut off for 5 s in the
// middle of the first game. The party ends and every table agrees.
TEST(FaultPartyTest, SlowLinksAndACutPlayerStillFinishTheParty) {
  FaultLab lab(kPlayers);
  if (lab.Problem().starts_with("the fault lab needs")) GTEST_SKIP() << lab.Problem();
  ASSERT_EQ(lab.Problem(), "");
  for (int player = 1; player <= kPlayers; ++player) ASSERT_TRUE(lab.Delay(player, "60+20"));
  const Launcher inLab = [&lab](int player, const std::filesystem::path& program,
                                const std::vector<std::string>& arguments,
                                const std::filesystem::path& out, const std::filesystem::path& err) {
    return lab.Start(player, program, arguments, out, err);
  };

  TempFolder folder;
  ServerProcess server(folder / "server", FaultLab::Address(0) + ":7300", {}, inLab);
  ASSERT_FALSE(server.Address().empty()) << server.Process().Errors();
  CrossProcessParty party(folder.path(), "ws://" + server.Address(), kPlayers, 1, {}, inLab);
  ASSERT_EQ(party.StartError(), "");

  const auto deadline = std::chrono::steady_clock::now() + 180s;
  while (party.MovesSoFar() < 20 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  ASSERT_GE(party.MovesSoFar(), 20u) << party.Members().front().process->Errors();
  ASSERT_TRUE(lab.Cut(kPlayers));
  std::this_thread::sleep_for(5s);
  ASSERT_TRUE(lab.Heal());

  const std::string problems = party.Finish(300s);
  ASSERT_EQ(problems, "");
  EXPECT_EQ(CompareTraces(party.Members()), "");
}

}  // namespace
}  // namespace vesk::testing
