// The limits of one connection: a client that does not read is closed as a
// slow consumer, an address gets so many connections; the others go on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/server/server_fixture.h"

namespace vesk::testing {
namespace {

using LimitsTest = ServerFixture;

TEST_F(LimitsTest, AClientThatDoesNotReadIsClosedAsASlowConsumerAndTheWriterGoesOn) {
  server::ServerSettings settings = Settings();
  settings.limits.sendQueueBytes = 64 * 1024;
  StartServer(std::move(settings));
  ClientOptions slowly;
  slowly.receiveBuffer = 4096;
  Device slow = SignUp("slow@example.com", slowly);
  Device writer = SignUp("writer@example.com");
  ASSERT_TRUE(Succeeded(slow->Ask({{"op", "subscribe"}, {"path", "big"}})));

  // Far more than the socket buffers on both sides hold, written while the
  // slow client reads nothing.
  const std::string big(60 * 1024, 'x');
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 200; ++i) {
    ids.push_back(
        writer->Request({{"op", "write"}, {"path", "big"}, {"value", big + std::to_string(i)}}));
  }
  for (std::uint64_t id : ids) ASSERT_TRUE(Succeeded(writer->AnswerTo(id)));

  const TestClient::Closed closed = slow->WaitForClose(std::chrono::seconds(20));
  EXPECT_EQ(closed.code, 1008);
  EXPECT_EQ(closed.reason, "slow consumer: more than 65536 bytes waiting to be sent");
  const Json read = writer->Ask({{"op", "read"}, {"path", "big"}});
  EXPECT_EQ(read["value"], big + "199");
}

TEST_F(LimitsTest, AnAddressGetsSoManyConnections) {
  server::ServerSettings settings = Settings();
  settings.limits.connectionsPerAddress = 3;
  StartServer(std::move(settings));
  std::vector<std::unique_ptr<TestClient>> allowed;
  for (int i = 0; i < 3; ++i) allowed.push_back(Welcomed());
  std::unique_ptr<TestClient> extra = Connect();
  ASSERT_TRUE(extra);
  const TestClient::Closed closed = extra->WaitForClose();
  EXPECT_EQ(closed.code, 1008);
  EXPECT_EQ(closed.reason, "too many connections from this address");

  allowed.front()->Goodbye();
  allowed.front()->WaitForClose();
  // The server counts the connection gone once it has seen it close.
  std::unique_ptr<TestClient> later;
  for (int attempt = 0; attempt < 50 && !later; ++attempt) {
    later = Connect();
    if (later->Hello().value("welcome", "") != "vesk") later.reset();
  }
  EXPECT_TRUE(later) << "a place is free again";
  EXPECT_EQ(allowed.back()->Ask({{"op", "read"}, {"path", "x"}})["error"], "Sign in first.");
}

TEST_F(LimitsTest, AClientThatAnswersNoPingIsTakenForDeadAfterThreeHeartbeats) {
  server::ServerSettings settings = Settings();
  settings.heartbeat = std::chrono::milliseconds(100);
  StartServer(std::move(settings));
  std::unique_ptr<TestClient> listening = Welcomed();
  std::unique_ptr<TestClient> silent = Welcomed();  // reads nothing, so answers no ping
  auto silentClosed = [this] {
    for (const std::string& line : LogLines()) {
      if (line == "connection 2 from 127.0.0.1 closed: no word from the client in 300 ms") {
        return true;
      }
    }
    return false;
  };
  // The listening client reads (and so answers pings) while it waits.
  for (int i = 0; i < 50 && !silentClosed(); ++i) {
    EXPECT_FALSE(listening->NextPush(std::chrono::milliseconds(100)));
  }
  EXPECT_TRUE(silentClosed());
  EXPECT_EQ(listening->Ask({{"op", "read"}, {"path", "x"}})["error"], "Sign in first.")
      << "a client that answers pings stays";
}

}  // namespace
}  // namespace vesk::testing
