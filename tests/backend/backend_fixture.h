#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "device/app_instance.h"
#include "platform/engine/main_thread_queue.h"
#include "records/current_room.h"
#include "backend/network_controller.h"
#include "records/rules/room_rules.h"
#include "services/backend/service.h"
#include "tests/support/await_on_frames.h"
#include "tests/support/temp_folder.h"
#include "tests/support/watched_rules.h"

namespace vesk {

class ProfileManager;

namespace testing {

inline constexpr float kFrameStep = 1.0f / 60.0f;
inline constexpr const char* kPassword = "correct horse battery";

// One phone of a test: an app instance started without a screen, on the
// fixed frame step.
class Device {
 public:
  Device(services::backend::Service& service, const std::filesystem::path& folder,
         const std::string& tag, std::uint32_t seed);

  AppInstance& Instance() { return *instance_; }
  NetworkController& Controller() { return *controller_; }
  ProfileManager& Profile();
  CurrentRoom& Room();
  // Replaces the current room with a copy changed by `change`, as a test's
  // way of giving the device a local record that differs from the stored one.
  void ChangeRoom(const std::function<void(RoomModel&)>& change);
  // The signed-in account id; empty when signed out.
  std::string AccountId();

  void Frame() { instance_->RunFrame(kFrameStep); }

  template <class T>
  Task<T> Await(const Task<T>& task) {
    return testing::AwaitOnFrames(*instance_, task);
  }

  // Registers an account named nickname and pushes its profile, as the
  // login screen does; returns the account id.
  std::string Register(const std::string& nickname);

  // The value at path as this device's account reads it; null when nothing
  // is stored.
  nlohmann::ordered_json Read(const std::string& path);

  // Makes the stored room the current one, as the room's notifications do.
  void Refresh(const std::string& code);

 private:
  std::unique_ptr<AppInstance> instance_;
  NetworkController* controller_ = nullptr;
};

// Every snapshot a subscription to gameRooms/{code} on one device receives.
class RoomRecorder {
 public:
  RoomRecorder(Device& device, const std::string& code);
  ~RoomRecorder();

  std::vector<nlohmann::ordered_json> Snapshots() const;

 private:
  backend_client::DatabaseReference reference_;
  backend_client::SubscriptionToken token_;
  mutable std::mutex mutex_;
  std::vector<nlohmann::ordered_json> snapshots_;
};

// An embedded service in a temporary folder and the devices that use it.
class BackendTest : public ::testing::Test {
 protected:
  explicit BackendTest(std::function<void(services::backend::ServiceSettings&)> configure = {},
                       RoomRulesSettings rules = {});
  ~BackendTest() override;

  Device& AddDevice();
  // A device signed in to a new account named nickname.
  Device& SignedIn(const std::string& nickname);
  // One frame on every device, so notifications that arrived are delivered.
  void Settle();

  // gameRooms/{code}, or null when nothing is stored; read as the test,
  // not through any device.
  nlohmann::ordered_json Stored(const std::string& path);
  // Writes value at path as the test, past the rules: a room in a state no
  // client's writes of the test would bring it to.
  void Store(const std::string& path, const nlohmann::ordered_json& value);

  // A new room owned by owner, made the owner's current room; its code.
  std::string CreateRoom(Device& owner);
  // Joins device to the room and makes it the device's current room.
  void JoinRoom(Device& device, const std::string& code);

  TempFolder folder_;
  std::shared_ptr<WatchedRules> rules_;
  std::unique_ptr<services::backend::Service> service_;
  std::vector<std::unique_ptr<Device>> devices_;

 private:
  services::backend::Session reader_;
};

}  // namespace testing
}  // namespace vesk
