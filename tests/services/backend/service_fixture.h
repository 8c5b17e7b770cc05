#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "services/backend/service.h"
#include "tests/services/backend/room_json.h"
#include "tests/services/backend/temp_folder.h"
#include "tests/support/open_rules.h"

namespace vesk::testing {

// Where a fixture's accounts meet the service: the service itself, or a
// server between them, so that one test can be run both ways.
class ServiceDoor {
 public:
  using Json = nlohmann::ordered_json;
  virtual ~ServiceDoor() = default;
  virtual services::backend::Service& Backend() = 0;
  virtual Task<services::backend::Session> CreateAccount(const std::string& email,
                                                         const std::string& password) = 0;
  virtual Task<void> Write(const services::backend::Session& who, const std::string& path,
                           const Json& value) = 0;
  virtual Task<services::backend::JsonValue> Read(const services::backend::Session& who,
                                                  const std::string& path) = 0;
};
// Opens a door on a service of these settings; none: the service directly.
using MakeDoor = std::unique_ptr<ServiceDoor> (*)(services::backend::ServiceSettings settings);

// A service on a temporary data folder, with cheap password hashing, a wall
// clock the test moves, and its log lines kept.
class ServiceFixture : public ::testing::Test {
 protected:
  using Service = services::backend::Service;
  using Session = services::backend::Session;
  using Json = nlohmann::ordered_json;

  // On rules that let a signed-in account at anything but others' profiles;
  // a test of an app's rules gives those.
  explicit ServiceFixture(
      std::shared_ptr<services::backend::RuleSet> rules = std::make_shared<OpenRules>(),
      MakeDoor makeDoor = nullptr)
      : rules_(std::move(rules)), makeDoor_(makeDoor) {
    Start();
  }

  services::backend::ServiceSettings Settings() {
    services::backend::ServiceSettings settings;
    settings.rules = rules_;
    settings.dataFolder = folder_.Path() / "data";
    settings.minimumPasswordHashCost = true;
    settings.now = [this] { return now_; };
    settings.log = [this](std::string_view line) {
      std::lock_guard lock(logMutex_);
      log_.emplace_back(line);
    };
    return settings;
  }

  void Start() { Restart(Settings()); }
  // Gone, with everything written and its database file closed.
  void Stop() {
    door_.reset();
    service_.reset();
  }
  void Restart() { Restart(Settings()); }
  void Restart(services::backend::ServiceSettings settings) {
    Stop();
    if (makeDoor_) {
      door_ = makeDoor_(std::move(settings));
    } else {
      service_ = std::make_unique<Service>(std::move(settings));
    }
  }

  Service& service() { return door_ ? door_->Backend() : *service_; }

  Session SignUp(const std::string& email, const std::string& password = "secret-1") {
    const Task<Session> created =
        door_ ? door_->CreateAccount(email, password) : service_->CreateAccount(email, password);
    EXPECT_TRUE(created.Succeeded()) << created.Error().message;
    return created.Succeeded() ? created.Value() : Session{};
  }

  // Writes and expects success, or expects a failure holding fragment.
  void Write(const Session& who, const std::string& path, const Json& value,
             const std::string& failureFragment = "") {
    const Task<> written =
        door_ ? door_->Write(who, path, value) : service_->Write(who.token, path, value);
    ASSERT_TRUE(written.IsDone());
    if (failureFragment.empty()) {
      EXPECT_TRUE(written.Succeeded()) << path << ": " << written.Error().message;
    } else {
      ASSERT_TRUE(written.Failed()) << path;
      EXPECT_NE(written.Error().message.find(failureFragment), std::string::npos)
          << written.Error().message;
    }
  }

  // What who reads at path; null when nothing is there or the read fails.
  Json Read(const Session& who, const std::string& path) {
    const Task<services::backend::JsonValue> read =
        door_ ? door_->Read(who, path) : service_->Read(who.token, path);
    EXPECT_TRUE(read.Succeeded()) << path << ": " << read.Error().message;
    return read.Succeeded() && read.Value() ? *read.Value() : Json();
  }

  std::vector<std::string> LogLines() {
    std::lock_guard lock(logMutex_);
    return log_;
  }

  TempFolder folder_;
  std::chrono::system_clock::time_point now_ =
      std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 50));

 private:
  std::shared_ptr<services::backend::RuleSet> rules_;
  MakeDoor makeDoor_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
  std::unique_ptr<Service> service_;
  std::unique_ptr<ServiceDoor> door_;  // goes before the log it writes to
};

}  // namespace vesk::testing
