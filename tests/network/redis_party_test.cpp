#include <signal.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "services/redis_store/redis_store.h"
#include "tests/network/party_processes.h"
#include "tests/support/redis_process.h"
#include "tests/support/temp_folder.h"

namespace vesk::testing {
namespace {

using namespace std::chrono_literals;

// vesk-server nodes on one Redis of the test's own.
class RedisNodes {
 public:
  RedisNodes(const TempFolder& folder, int nodes, const std::string& fsync = "everysec")
      : folder_(folder.path()), redis_(folder / "redis", fsync) {
    if (!redis_.StartError().empty()) return;
    for (int n = 0; n < nodes; ++n) Start(n, "127.0.0.1:0");
  }
  RedisProcess& Redis() { return redis_; }
  ServerProcess& Node(int n) { return *nodes_.at(n); }
  // Empty when Redis and every node are up; else what is not.
  std::string Problem() {
    if (!redis_.StartError().empty()) return redis_.StartError();
    for (auto& node : nodes_) {
      if (node->Address().empty()) return "a node did not start:\n" + node->Process().Errors();
    }
    return {};
  }
  // Player n's list of nodes: its own first (players take turns over the
  // nodes), then the others.
  std::vector<std::string> Urls() const {
    std::vector<std::string> lists;
    for (std::size_t first = 0; first < nodes_.size(); ++first) {
      std::string list;
      for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (!list.empty()) list += ",";
        list += "ws://" + nodes_[(first + i) % nodes_.size()]->Address();
      }
      lists.push_back(list);
    }
    return lists;
  }
  std::string Logs() {
    std::string logs;
    for (std::size_t n = 0; n < nodes_.size(); ++n) {
      logs += "--- node " + std::to_string(n + 1) + "\n" + nodes_[n]->Process().Errors();
    }
    return logs;
  }

 private:
  void Start(int n, const std::string& listen) {
    nodes_.push_back(std::make_unique<ServerProcess>(
        folder_ / ("node-" + std::to_string(n + 1)), listen,
        std::vector<std::string>{"--store", redis_.Url()}));
  }

  std::filesystem::path folder_;
  RedisProcess redis_;
  std::vector<std::unique_ptr<ServerProcess>> nodes_;
};

// The move Ids Redis holds for every room, in the rooms' whole form and in
// the patches written since.
std::set<int> StoredMoveIds(RedisProcess& redis, const std::filesystem::path& folder) {
  ChildProcess scan("/usr/bin/redis-cli",
                    {"-p", std::to_string(redis.Port()), "--scan", "--pattern",
                     "vesk:record:gameRooms:*"},
                    folder / "scan.out", folder / "scan.err");
  scan.Wait(10s);
  services::redis_store::RedisStoreSettings settings;
  std::string error;
  settings.address = *services::redis_store::ParseRedisAddress(redis.Url(), error);
  services::redis_store::RedisStore store(std::move(settings));
  std::set<int> ids;
  auto take = [&](const nlohmann::json& move) {
    if (move.is_object() && move.contains("Id") && move["Id"].is_number_integer())
      ids.insert(move["Id"].get<int>());
  };
  std::istringstream keys(scan.Output());
  for (std::string key; std::getline(keys, key);) {
    const std::size_t open = key.find('{');
    const std::size_t close = key.find('}', open);
    if (open == std::string::npos || close == std::string::npos) continue;
    const auto text = store.Load({"gameRooms", key.substr(open + 1, close - open - 1)}, error);
    if (!text) continue;
    if (text->whole) {
      const auto room = nlohmann::json::parse(*text->whole, nullptr, false);
      if (room.is_object() && room.contains("GameMoves")) {
        for (const auto& [id, move] : room["GameMoves"].items()) take(move);
      }
    }
    for (const auto& patch : text->patches) {
      if (patch.path.find("/GameMoves/") != std::string::npos) {
        take(nlohmann::json::parse(patch.value, nullptr, false));
      }
    }
  }
  return ids;
}

TEST(RedisPartyTest, ThreePlayersOnTwoNodesPlayTwoGamesAndAgreeMoveByMove) {
  TempFolder folder;
  RedisNodes nodes(folder, 2);
  ASSERT_EQ(nodes.Problem(), "");

  CrossProcessParty party(folder.path(), nodes.Urls(), kPlayers, kGames);
  ASSERT_EQ(party.StartError(), "");
  ASSERT_EQ(party.Finish(kPartyTimeout), "") << nodes.Logs();
  EXPECT_NE(party.Members().front().process->Output().find("game 2: "), std::string::npos);
  EXPECT_EQ(CompareTraces(party.Members()), "");
}

// kill -9 of the node that the room's creator and the third player are on,
// in the middle of the first game: they move to the other node, resume their
// sessions from Redis, and the games end with every table the same.
TEST(RedisPartyTest, ANodeKilledMidGameLeavesItsPlayersToTheOtherNode) {
  TempFolder folder;
  RedisNodes nodes(folder, 2);
  ASSERT_EQ(nodes.Problem(), "");

  CrossProcessParty party(folder.path(), nodes.Urls(), kPlayers, kGames);
  ASSERT_EQ(party.StartError(), "");
  ASSERT_TRUE(party.WaitForMoves(30)) << party.Members().front().process->Errors();
  nodes.Node(0).Process().Signal(SIGKILL);
  ASSERT_TRUE(nodes.Node(0).Process().Wait(10s));

  ASSERT_EQ(party.Finish(kPartyTimeout), "") << nodes.Logs();
  EXPECT_EQ(CompareTraces(party.Members()), "");
  EXPECT_NE(party.Members().front().process->Errors().find("trying the node at"),
            std::string::npos);
}

// kill -9 of Redis itself mid-game, with the AOF written before every
// answer, and a restart on the same folder and port: every move a player
// heard of was acknowledged, so Redis still has it, and the games go on.
TEST(RedisPartyTest, RedisKilledMidGameWithAofAlwaysLosesNoAcknowledgedMove) {
  TempFolder folder;
  RedisNodes nodes(folder, 2, "always");
  ASSERT_EQ(nodes.Problem(), "");

  CrossProcessParty party(folder.path(), nodes.Urls(), kPlayers, kGames);
  ASSERT_EQ(party.StartError(), "");
  ASSERT_TRUE(party.WaitForMoves(30)) << party.Members().front().process->Errors();
  nodes.Redis().Kill();
  // Every player but the writer of a move hears of it only once Redis has
  // answered its writer; a move only one trace holds may be its writer's
  // own, unanswered when Redis died.
  std::vector<std::vector<nlohmann::ordered_json>> traces;
  for (const PartyMember& member : party.Members()) traces.push_back(AgreedMoves(member.trace));
  std::set<int> heardTwice;
  for (std::size_t a = 0; a < traces.size(); ++a) {
    for (std::size_t b = a + 1; b < traces.size(); ++b) {
      for (const auto& move : traces[a]) {
        for (const auto& other : traces[b]) {
          if (other["Id"] == move["Id"] && other["Action"] == move["Action"] &&
              other["CardId"] == move["CardId"] && other["table"] == move["table"]) {
            heardTwice.insert(move["Id"].get<int>());
          }
        }
      }
    }
  }
  ASSERT_FALSE(heardTwice.empty());
  nodes.Redis().Start();
  ASSERT_EQ(nodes.Redis().StartError(), "");
  const std::set<int> stored = StoredMoveIds(nodes.Redis(), folder.path());
  // Moves of the first game only: the traces of a second game would start
  // again at Id 0.
  for (const int id : heardTwice) EXPECT_TRUE(stored.contains(id)) << "move " << id << " is lost";

  ASSERT_EQ(party.Finish(kPartyTimeout), "") << nodes.Logs();
  EXPECT_EQ(CompareTraces(party.Members()), "");
}

}  // namespace
}  // namespace vesk::testing
