// The client SDK when a subscription's notifications skip a number, which
// a correct server never does: it asks for the subtree afresh and lets the
// server drop the subscription that lost a change, instead of keeping it
// alive for the rest of the connection.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "platform/backend/remote_link.h"
#include "platform/net/server_connection.h"

namespace vesk::testing {
namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// One connection's worth of a server that answers every request, hands out
// subscriptions 1, 2, ... with an empty subtree, and follows the first
// subscription's answer with notifications numbered 1 and 3.
class GappyServer {
 public:
  GappyServer() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this] { Serve(); });
  }
  // The client has closed by then, which ends the conversation; a server
  // still waiting for it is woken by a connection of its own.
  ~GappyServer() {
    if (!accepted_) {
      boost::system::error_code ignored;
      asio::ip::tcp::socket poke(io_);
      static_cast<void>(poke.connect(acceptor_.local_endpoint(), ignored));
    }
    thread_.join();
  }
  std::uint16_t Port() const { return acceptor_.local_endpoint().port(); }

  // Waits a bounded time until `times` requests like `like` have come.
  bool Heard(const Json& like, int times = 1) {
    std::unique_lock lock(mutex_);
    return heard_.wait_for(lock, 5s, [&] {
      int seen = 0;
      for (const Json& request : requests_) {
        bool matches = true;
        for (const auto& [key, value] : like.items())
          matches = matches && request.value(key, Json()) == value;
        seen += matches ? 1 : 0;
      }
      return seen >= times;
    });
  }

 private:
  void Serve() {
    boost::system::error_code error;
    asio::ip::tcp::socket tcp(io_);
    acceptor_.accept(tcp, error);
    accepted_ = true;
    if (error) return;
    socket_ = std::make_unique<websocket::stream<asio::ip::tcp::socket>>(std::move(tcp));
    socket_->accept(error);
    if (error) return;
    socket_->text(true);
    std::uint64_t nextSub = 1;
    for (;;) {
      boost::beast::flat_buffer buffer;
      socket_->read(buffer, error);
      if (error) return;
      const Json message =
          Json::parse(boost::beast::buffers_to_string(buffer.data()), nullptr, false);
      if (message.contains("hello")) {
        Send({{"welcome", "vesk"}, {"version", 1}, {"heartbeat", 5000}});
        continue;
      }
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(message);
      }
      heard_.notify_all();
      Json answer{{"id", message.value("id", 0)}, {"ok", true}};
      if (message.value("op", "") != "subscribe") {
        Send(answer);
        continue;
      }
      const std::uint64_t sub = nextSub++;
      answer["sub"] = sub;
      answer["value"] = Json::object();
      Send(answer);
      if (sub != 1) continue;
      Send({{"sub", 1}, {"seq", 1}, {"path", "a"}, {"value", 1}});
      Send({{"sub", 1}, {"seq", 3}, {"path", "c"}, {"value", 3}});
    }
  }
  void Send(const Json& message) {
    boost::system::error_code ignored;
    socket_->write(asio::buffer(message.dump()), ignored);
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::unique_ptr<websocket::stream<asio::ip::tcp::socket>> socket_;
  std::atomic<bool> accepted_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable heard_;
  std::vector<Json> requests_;
};

TEST(SubscriptionGapTest, AGapResubscribesAndDropsTheSubscriptionThatLostAChange) {
  GappyServer server;
  net::ServerConnection::Settings settings;
  std::string error;
  settings.address =
      *net::ParseServerAddress("ws://127.0.0.1:" + std::to_string(server.Port()), error);
  settings.log = [](std::string_view) {};
  auto connection = std::make_shared<net::ServerConnection>(std::move(settings));
  const auto link = backend_client::detail::RemoteLink::Make(connection);
  link->Subscribe(
      "", "rooms/1", [](const auto&) {}, [](const std::string&) {});

  EXPECT_TRUE(server.Heard({{"op", "unsubscribe"}, {"sub", 1}}));
  EXPECT_TRUE(server.Heard({{"op", "subscribe"}, {"path", "rooms/1"}}, 2));
  connection->Close();
}

}  // namespace
}  // namespace vesk::testing
