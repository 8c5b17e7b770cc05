// The client SDK on a vesk-server that goes away and comes back: a session
// the server still knows is resumed without the password; one it has
// forgotten signs the client out and says so, instead of every request
// failing from then on.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/backend/backend_client.h"
#include "platform/net/server_connection.h"
#include "tests/server/server_fixture.h"

namespace vesk::testing {
namespace {

using namespace std::chrono_literals;

class SdkSessionTest : public ServerFixture {
 protected:
  SdkSessionTest() {
    StartServer();
    port_ = Port();
    net::ServerConnection::Settings settings;
    std::string error;
    settings.address = *net::ParseServerAddress("ws://127.0.0.1:" + std::to_string(port_), error);
    settings.firstBackoff = 20ms;
    settings.maxBackoff = 100ms;
    settings.log = [](std::string_view) {};
    connection_ = std::make_shared<net::ServerConnection>(std::move(settings));
    client_ = std::make_unique<backend_client::BackendClient>(
        backend_client::Endpoint(connection_));
    client_->OnSessionLost([this](const std::string& reason) { lost_ = reason; });
  }
  ~SdkSessionTest() override { client_.reset(); }

  // The server again on the same port; on a data folder of its own when
  // forgetful, so that it knows no account and no session.
  void RestartServer(bool forgetful) {
    StopServer();
    server::ServerSettings settings = Settings();
    settings.port = port_;
    if (forgetful) settings.backend.dataFolder = folder_.Path() / "other";
    StartServer(std::move(settings));
  }

  template <class T>
  static void Await(const Task<T>& task) {
    for (int i = 0; i < 500 && !task.IsDone(); ++i) std::this_thread::sleep_for(10ms);
  }
  Task<void> WriteScore(int score) {
    const std::string uid = client_->CurrentUser() ? client_->CurrentUser()->uid : "nobody";
    Task<void> written = client_->Root().Child("scores").Child(uid).SetValue(score);
    Await(written);
    return written;
  }
  // Delivers what arrived until the session is said lost, for a bounded time.
  void DeliverUntilLost() {
    for (int i = 0; i < 500 && !lost_; ++i) {
      client_->DeliverNotifications();
      std::this_thread::sleep_for(10ms);
    }
  }

  std::uint16_t port_ = 0;
  std::shared_ptr<net::ServerConnection> connection_;
  std::unique_ptr<backend_client::BackendClient> client_;
  std::optional<std::string> lost_;
};

TEST_F(SdkSessionTest, AServerThatForgotTheSessionSignsTheClientOutAndSaysSo) {
  const Task<backend_client::User> created =
      client_->CreateUserWithEmailAndPassword("mira@example.com", "secret-1");
  Await(created);
  ASSERT_TRUE(created.Succeeded()) << created.Error().message;
  ASSERT_TRUE(WriteScore(1).Succeeded());

  RestartServer(false);
  const Task<void> again = WriteScore(2);
  EXPECT_TRUE(again.Succeeded()) << "the session is resumed: " << again.Error().message;
  client_->DeliverNotifications();
  EXPECT_FALSE(lost_);
  EXPECT_TRUE(client_->CurrentUser());

  RestartServer(true);
  DeliverUntilLost();
  ASSERT_TRUE(lost_) << "the client was told";
  EXPECT_EQ(*lost_, "The session has ended; sign in again.");
  EXPECT_FALSE(client_->CurrentUser()) << "and it is signed out";
  const Task<void> refused = WriteScore(3);
  ASSERT_TRUE(refused.Failed());
  EXPECT_EQ(refused.Error().message, "Sign in first.");
}

}  // namespace
}  // namespace vesk::testing
