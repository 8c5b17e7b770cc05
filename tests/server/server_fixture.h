#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/server.h"
#include "services/backend/rule_set.h"
#include "tests/server/test_client.h"
#include "tests/services/backend/temp_folder.h"
#include "tests/support/open_rules.h"

namespace vesk::testing {

// A vesk-server in the test's process on 127.0.0.1 (a free port), on a
// temporary data folder, with cheap password hashing and its log lines
// kept; and clients that speak to it.
class ServerFixture : public ::testing::Test {
 protected:
  using Json = nlohmann::ordered_json;

  // On rules that let a signed-in account at anything but others'
  // profiles; a test of the game's rules gives those.
  explicit ServerFixture(
      std::shared_ptr<services::backend::RuleSet> rules = std::make_shared<OpenRules>())
      : rules_(std::move(rules)) {}
  ~ServerFixture() override { StopServer(); }

  server::ServerSettings Settings() {
    server::ServerSettings settings;
    settings.port = 0;
    settings.backend.rules = rules_;
    settings.backend.dataFolder = folder_.Path() / "data";
    settings.backend.minimumPasswordHashCost = true;
    settings.networkThreads = 2;
    settings.log = [this](std::string_view line) {
      std::lock_guard lock(logMutex_);
      log_.emplace_back(line);
    };
    return settings;
  }

  void StartServer() { StartServer(Settings()); }
  void StartServer(server::ServerSettings settings) {
    server_ = std::make_unique<server::Server>(std::move(settings));
    std::string error;
    ASSERT_TRUE(server_->Start(error)) << error;
  }
  void StopServer() {
    if (server_) server_->Stop();
    server_.reset();
  }
  std::uint16_t Port() const { return server_->Port(); }

  std::unique_ptr<TestClient> Connect(const TestClient::Options& options = {}) {
    std::unique_ptr<TestClient> client = TestClient::Connect(Port(), options);
    EXPECT_TRUE(client) << "cannot connect";
    return client;
  }
  // Connected and welcomed.
  std::unique_ptr<TestClient> Welcomed(const TestClient::Options& options = {}) {
    std::unique_ptr<TestClient> client = Connect(options);
    if (client) {
      EXPECT_EQ(client->Hello().value("welcome", ""), "vesk");
    }
    return client;
  }

  // A welcomed client signed in to a new account; its createAccount answer
  // (uid, token, ...) in account.
  struct Device {
    std::unique_ptr<TestClient> client;
    Json account;
    TestClient* operator->() const { return client.get(); }
  };
  Device SignUp(const std::string& email, const TestClient::Options& options = {}) {
    Device device{Welcomed(options), Json()};
    if (!device.client) return device;
    device.account =
        device->Ask({{"op", "createAccount"}, {"email", email}, {"password", "secret-1"}});
    EXPECT_EQ(device.account.value("ok", false), true) << device.account.dump();
    return device;
  }

  std::vector<std::string> LogLines() {
    std::lock_guard lock(logMutex_);
    return log_;
  }

  TempFolder folder_;
  std::unique_ptr<server::Server> server_;

 private:
  std::shared_ptr<services::backend::RuleSet> rules_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

// Whether an answer succeeded; its error, for messages.
inline ::testing::AssertionResult Succeeded(const nlohmann::ordered_json& answer) {
  if (answer.value("ok", false)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << answer.dump();
}

}  // namespace vesk::testing
