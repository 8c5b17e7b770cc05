#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "tests/network/party_processes.h"
#include "tests/support/temp_folder.h"

namespace vesk::testing {
namespace {

using namespace std::chrono_literals;


// The move Ids stored for every room in the server's database file: in
// the rooms' rows and in the patches written since.
std::set<int> StoredMoveIds(const std::filesystem::path& dataFolder) {
  std::set<int> ids;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dataFolder)) {
    if (entry.path().extension() != ".sqlite3") continue;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(entry.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* select = nullptr;
      sqlite3_prepare_v2(db, "SELECT value FROM records WHERE path LIKE 'gameRooms/%'", -1,
                         &select, nullptr);
      while (select != nullptr && sqlite3_step(select) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        const auto room = nlohmann::json::parse(text ? text : "", nullptr, false);
        if (!room.is_object() || !room.contains("GameMoves")) continue;
        for (const auto& [key, move] : room["GameMoves"].items()) {
          if (move.is_object() && move.contains("Id") && move["Id"].is_number_integer())
            ids.insert(move["Id"].get<int>());
        }
      }
      sqlite3_finalize(select);
      // Moves written since their room was last stored whole are rows of
      // their own.
      sqlite3_prepare_v2(db,
                         "SELECT value FROM record_patches WHERE path LIKE 'gameRooms/%/GameMoves/%'",
                         -1, &select, nullptr);
      while (select != nullptr && sqlite3_step(select) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        const auto move = nlohmann::json::parse(text ? text : "", nullptr, false);
        if (move.is_object() && move.contains("Id") && move["Id"].is_number_integer())
          ids.insert(move["Id"].get<int>());
      }
      sqlite3_finalize(select);
    }
    sqlite3_close(db);
  }
  return ids;
}

TEST(CrossProcessPartyTest, ThreeProcessesPlayTwoGamesAndAgreeMoveByMove) {
  TempFolder folder;
  ServerProcess server(folder / "server", "127.0.0.1:0");
  ASSERT_FALSE(server.Address().empty()) << server.Process().Errors();

  CrossProcessParty party(folder.path(), "ws://" + server.Address(), kPlayers, kGames);
  ASSERT_EQ(party.StartError(), "");
  const std::string problems = party.Finish(kPartyTimeout);
  ASSERT_EQ(problems, "");
  EXPECT_NE(party.Members().front().process->Output().find("game 2: "), std::string::npos);
  EXPECT_EQ(CompareTraces(party.Members()), "");
}

// kill -9 of the server in the middle of the first game, and a restart on the
// same folder and port: the clients come back, the games end, every table
// agrees, and what the server had taken before it died is in its file.
TEST(CrossProcessPartyTest, AServerKilledMidGameComesBackWithEveryAcknowledgedMove) {
  TempFolder folder;
  auto server = std::make_unique<ServerProcess>(folder / "server", "127.0.0.1:0");
  const std::string address = server->Address();
  ASSERT_FALSE(address.empty()) << server->Process().Errors();

  CrossProcessParty party(folder.path(), "ws://" + address, kPlayers, kGames);
  ASSERT_EQ(party.StartError(), "");
  ASSERT_TRUE(party.WaitForMoves(30)) << party.Members().front().process->Errors();

  server->Process().Signal(SIGKILL);
  ASSERT_TRUE(server->Process().Wait(10s));
  const std::vector<nlohmann::ordered_json> seen = AgreedMoves(party.Members().front().trace);
  const std::set<int> stored = StoredMoveIds(folder / "server" / "data");
  // The players hear of a move once it is on disk, so every move a player
  // heard of is there (a move of the game before may be gone with its log).
  // Its writer applies it before the server has it: a move only the front
  // player's trace holds may be its own, unanswered when the server died.
  auto heardElsewhere = [&](const nlohmann::ordered_json& move) {
    for (std::size_t m = 1; m < party.Members().size(); ++m) {
      for (const nlohmann::ordered_json& other : AgreedMoves(party.Members()[m].trace)) {
        if (other["Id"] == move["Id"] && other["Action"] == move["Action"] &&
            other["CardId"] == move["CardId"]) {
          return true;
        }
      }
    }
    return false;
  };
  for (const nlohmann::ordered_json& move : seen) {
    const int id = move["Id"].get<int>();
    if (seen.back()["Id"].get<int>() < id || !heardElsewhere(move)) continue;
    EXPECT_TRUE(stored.contains(id)) << "move " << id << " is not in the database";
  }

  server = std::make_unique<ServerProcess>(folder / "server", address);
  ASSERT_EQ(server->Address(), address) << server->Process().Errors();
  const std::string problems = party.Finish(kPartyTimeout);
  ASSERT_EQ(problems, "") << "the restarted server's log:\n" << server->Process().Errors();
  EXPECT_EQ(CompareTraces(party.Members()), "");
}

// wss:// with a certificate the test makes for 127.0.0.1; the players trust
// it by name of its file, as a self-hosted server's players would.
TEST(CrossProcessPartyTest, APartyPlaysOverTlsWithASelfSignedCertificate) {
  TempFolder folder;
  const std::filesystem::path key = folder / "key.pem";
  const std::filesystem::path certificate = folder / "certificate.pem";
  const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
                           "-nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                           "-keyout " + key.string() + " -out " + certificate.string() +
                           " >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0) << "openssl could not make a certificate";
  ServerProcess server(folder / "server", "127.0.0.1:0",
                       {"--tls-cert", certificate.string(), "--tls-key", key.string()});
  ASSERT_FALSE(server.Address().empty()) << server.Process().Errors();

  CrossProcessParty party(folder.path(), "wss://" + server.Address(), 2, 1,
                          {"--server-certificate", certificate.string()});
  ASSERT_EQ(party.StartError(), "");
  ASSERT_EQ(party.Finish(kPartyTimeout), "");
  EXPECT_EQ(CompareTraces(party.Members()), "");
}

}  // namespace
}  // namespace vesk::testing
