#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend/backend_client.h"
#include "services/backend/service.h"
#include "tests/services/backend/room_json.h"
#include "tests/services/backend/temp_folder.h"
#include "tests/support/open_rules.h"

namespace vesk::testing {

// Blocks until task has ended on its worker. A guard against a hang, not a
// measure of anything: every operation here ends in microseconds.
template <class T>
Task<T> Wait(const Task<T>& task) {
  auto ended = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
  task.OnDone([ended](const Task<T>&) {
    std::lock_guard lock(ended->first);
    ended->second.notify_all();
  });
  std::unique_lock lock(ended->first);
  const bool done =
      ended->second.wait_for(lock, std::chrono::seconds(30), [&] { return task.IsDone(); });
  EXPECT_TRUE(done) << "the task never ended";
  return task;
}

// One embedded service and a few devices' clients on it.
class ClientFixture : public ::testing::Test {
 protected:
  using BackendClient = backend_client::BackendClient;
  using Json = nlohmann::ordered_json;

  ClientFixture() {
    services::backend::ServiceSettings settings;
    settings.rules = std::make_shared<OpenRules>();
    settings.dataFolder = folder_.Path();
    settings.minimumPasswordHashCost = true;
    settings.log = [](std::string_view) {};
    service_ = std::make_unique<services::backend::Service>(settings);
  }
  ~ClientFixture() override {
    clients_.clear();
    service_.reset();
  }

  // A new device whose account email is signed up and signed in.
  BackendClient& SignedInClient(const std::string& email) {
    BackendClient& client = NewClient();
    const Task<backend_client::User> created =
        Wait(client.CreateUserWithEmailAndPassword(email, "secret-1"));
    EXPECT_TRUE(created.Succeeded()) << created.Error().message;
    return client;
  }

  // Without a main-thread executor its notifications wait for DeliverNotifications.
  BackendClient& NewClient(Executor* mainThread = nullptr) {
    clients_.push_back(std::make_unique<BackendClient>(*service_, mainThread));
    return *clients_.back();
  }

  static std::string Uid(const BackendClient& client) {
    return client.CurrentUser() ? client.CurrentUser()->uid : std::string();
  }

  services::backend::Service& service() { return *service_; }

  TempFolder folder_;
  std::unique_ptr<services::backend::Service> service_;
  std::vector<std::unique_ptr<BackendClient>> clients_;
};

}  // namespace vesk::testing
