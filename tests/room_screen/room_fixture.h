#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "async/task.h"
#include "device/app_instance.h"
#include "records/rules/room_rules.h"
#include "services/backend/service.h"
#include "services/video/clock.h"
#include "services/video/service.h"
#include "tests/support/await_on_frames.h"
#include "tests/support/temp_folder.h"
#include "tests/support/watched_rules.h"

namespace vesk {

class GameRoomView;
class NetworkController;
class RoomOptionsView;
class StartGameQuestionView;

namespace testing {

inline constexpr float kFrameStep = 1.0f / 60.0f;

// One phone of a room test: an app instance started without a screen, on the
// fixed frame step, with its log kept.
class Phone {
 public:
  Phone(services::backend::Service& backend, services::video::Service& video,
        const std::filesystem::path& folder, const std::string& tag, std::uint32_t seed,
        bool refusePermissions = false);

  AppInstance& Instance() { return *instance_; }
  engine::Platform& Platform() { return instance_->Platform(); }
  GameRoomView& Room();
  RoomOptionsView& Selection();
  StartGameQuestionView& Question();
  NetworkController& Controller();
  std::string AccountId();
  const std::string& Nickname() const { return nickname_; }

  void Frame() { instance_->RunFrame(kFrameStep); }

  template <class T>
  Task<T> Await(const Task<T>& task) {
    return testing::AwaitOnFrames(*instance_, task);
  }

  // Signs up an account named nickname, as the login screen does.
  void Register(const std::string& nickname);

  // The element at path below the room screen's instance; null when the
  // screen is closed or there is none.
  engine::Element* Find(const std::string& path);
  bool Shown(const std::string& path);
  // Taps the element's centre and runs a frame.
  void Tap(engine::Element* element);
  void Tap(const std::string& path) { Tap(Find(path)); }

  int LogCount(const std::string& line) const;
  bool LogHas(const std::string& fragment) const;

 private:
  std::unique_ptr<AppInstance> instance_;
  std::shared_ptr<std::vector<std::string>> log_ = std::make_shared<std::vector<std::string>>();
  std::string nickname_;
};

// The embedded backend and video channel services and the phones on them.
// The channel service's clock moves only when a test moves it.
class RoomTest : public ::testing::Test {
 protected:
  explicit RoomTest(RoomRulesSettings rules = {});
  ~RoomTest() override;

  Phone& AddPhone(const std::string& nickname, bool refusePermissions = false);
  // A room owned by owner, made its current room; its code.
  std::string CreateRoom(Phone& owner);
  void JoinRoom(Phone& phone, const std::string& code);
  // Opens owner's room screen and the others', each after joining, and runs
  // until every phone is in the waiting room knowing every uid.
  std::string RoomOf(const std::vector<Phone*>& phones);
  // n registered phones, the first the owner, all in one room.
  std::vector<Phone*> PhonesInRoom(int n);

  // One frame on every phone.
  void Frames(int count = 1);
  // Frames until done() holds; false after 20 s of real time.
  bool RunUntil(const std::function<bool()>& done);
  // Whether the phone's screen is in the waiting room with its join done.
  static bool Waiting(Phone& phone);

  // The stored value at path (null when nothing), read as the test itself.
  nlohmann::ordered_json Stored(const std::string& path);
  // A session of the phone's account of its own, for writes a test makes as
  // that account without going through the phone.
  services::backend::Session SessionOf(Phone& phone);

  TempFolder folder_;
  std::shared_ptr<WatchedRules> rules_;
  std::shared_ptr<services::video::ManualClock> videoClock_ =
      std::make_shared<services::video::ManualClock>();
  std::unique_ptr<services::backend::Service> backend_;
  std::unique_ptr<services::video::Service> video_;
  std::vector<std::unique_ptr<Phone>> phones_;

 private:
  services::backend::Session reader_;
};

}  // namespace testing
}  // namespace vesk
