// A device given several nodes of one backend: a node that is gone is
// passed over for the next, and the list reads as the command line gives it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/backend/backend_client.h"
#include "platform/net/server_address.h"
#include "platform/net/server_connection.h"
#include "tests/server/server_fixture.h"

namespace vesk::testing {
namespace {

using namespace std::chrono_literals;

TEST(ServerAddressesTest, AListNamesEveryNodeInOrderAndOneBadEntrySpoilsIt) {
  std::string error;
  const auto nodes = net::ParseServerAddresses("ws://10.0.0.1:7300,wss://b.example:443/vesk", error);
  ASSERT_TRUE(nodes) << error;
  ASSERT_EQ(nodes->size(), 2u);
  EXPECT_EQ((*nodes)[0].Url(), "ws://10.0.0.1:7300/");
  EXPECT_EQ((*nodes)[1].Url(), "wss://b.example:443/vesk");
  for (const char* bad : {"ws://a:1,", ",ws://a:1", "ws://a:1,,ws://b:2", "ws://a:1,http://b:2"}) {
    EXPECT_FALSE(net::ParseServerAddresses(bad, error)) << bad;
  }
}

class NodeFailoverTest : public ServerFixture {};

TEST_F(NodeFailoverTest, ANodeThatIsGoneIsPassedOverForTheNext) {
  StartServer();
  std::string error;
  // Nothing listens on the first (port 1 of loopback).
  const auto nodes = net::ParseServerAddresses(
      "ws://127.0.0.1:1,ws://127.0.0.1:" + std::to_string(Port()), error);
  ASSERT_TRUE(nodes) << error;
  net::ServerConnection::Settings settings = net::ServerConnection::Settings::ForNodes(*nodes);
  settings.firstBackoff = 20ms;
  settings.maxBackoff = 100ms;
  settings.log = [](std::string_view) {};
  auto connection = std::make_shared<net::ServerConnection>(std::move(settings));
  backend_client::BackendClient client{backend_client::Endpoint(connection)};

  const Task<backend_client::User> created =
      client.CreateUserWithEmailAndPassword("nia@example.com", "secret-1");
  for (int i = 0; i < 500 && !created.IsDone(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(created.Succeeded()) << (created.IsDone() ? created.Error().message : "no answer");
  EXPECT_EQ(connection->Address().port, "1") << "the address given first stays the first";
}

}  // namespace
}  // namespace vesk::testing
