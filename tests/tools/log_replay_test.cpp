// Bot games replayed from their logs through the rules library alone, in a
// plain loop, against the tables the devices held while they played.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/apply_move.h"
#include "tests/support/temp_folder.h"
#include "tools/party_runner.h"
#include "tools/party_trace.h"

namespace vesk::testing {
namespace {

using Json = nlohmann::ordered_json;

// The trace lines of one party, in the order they were written.
std::vector<Json> PlayParty(int devices, std::uint32_t seed, const std::filesystem::path& folder) {
  tools::PartySettings settings;
  settings.devices = settings.bots = devices;
  settings.games = 1;
  settings.seed = seed;
  settings.dataDir = folder;
  settings.traceFile = folder / "trace.jsonl";
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(tools::RunHeadlessParty(settings, out, err), 0) << err.str();
  std::vector<Json> lines;
  std::ifstream trace(settings.traceFile);
  for (std::string line; std::getline(trace, line);) lines.push_back(Json::parse(line));
  return lines;
}

TEST(LogReplay, TheLibraryAloneReachesEveryDevicesTableAfterEveryMove) {
  for (int devices = 2; devices <= 5; ++devices) {
    SCOPED_TRACE(std::to_string(devices) + " players");
    TempFolder folder;
    const std::vector<Json> lines = PlayParty(devices, 20 + devices, folder.path());
    // The log in Id order, and the tables each device held after each move.
    std::map<std::int32_t, GameAction> log;
    std::map<std::int32_t, std::vector<Json>> held;
    std::string owner;
    for (const Json& line : lines) {
      const auto id = line["Id"].get<std::int32_t>();
      log.try_emplace(id, id, line["CardId"].get<std::int32_t>(),
                      line["Action"].get<std::string>(), line["Infos"].get<std::string>());
      held[id].push_back(line["table"]);
      // The first bot creates the room and owns it.
      if (line["device"] == 1) owner = std::to_string(line["uid"].get<std::uint32_t>());
    }
    ASSERT_GT(log.size(), 10u);
    ASSERT_EQ(log.begin()->second.Action, "StartGame");

    GameTable table;
    std::int32_t expectedId = 0;
    for (const auto& [id, move] : log) {
      ASSERT_EQ(id, expectedId++) << "the log has no gaps";
      const MoveOutcome outcome = ApplyMove(table, move, owner);
      ASSERT_TRUE(outcome) << "move " << id << " (" << move.Action << "): " << outcome.skipReason;
      const Json replayed = tools::TableJson(table);
      ASSERT_EQ(held[id].size(), static_cast<std::size_t>(devices)) << "move " << id;
      for (const Json& device : held[id]) {
        ASSERT_EQ(device, replayed) << "move " << id << " (" << move.Action << ")";
      }
    }
    EXPECT_NE(table.playerThatHasWonGameIndex, kNoSeat) << "the game was played to its end";
  }
}

}  // namespace
}  // namespace vesk::testing
