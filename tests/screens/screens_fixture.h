#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "device/app_instance.h"
#include "platform/engine/input.h"
#include "services/backend/service.h"
#include "services/video/service.h"
#include "tests/support/temp_folder.h"
#include "tests/support/watched_rules.h"

namespace vesk {

class GameRoomView;
class LoginView;
class ProfileManager;
class RoomOptionsView;

namespace engine {
class InputField;
class Text;
class Toggle;
}  // namespace engine

namespace testing {

inline constexpr float kFrameStep = 1.0f / 60.0f;
inline constexpr const char* kPassword = "correct horse";

// One phone of a test: an app instance on the fixed frame step, started on
// its first frame (the login screen shown), with its log kept.
class Phone {
 public:
  Phone(services::backend::Service& service, services::video::Service& video,
        std::filesystem::path dataFolder, std::string tag, std::uint32_t seed);
  ~Phone();

  const std::string& Tag() const { return tag_; }
  std::uint32_t Seed() const { return seed_; }
  AppInstance& Instance() { return *instance_; }
  engine::Platform& Platform() { return instance_->Platform(); }
  LoginView& Login();
  RoomOptionsView& Rooms();
  GameRoomView& GameRoom();
  ProfileManager& Profile();

  void Frame() { instance_->RunFrame(kFrameStep); }
  // Frames for that much frame time, without waiting for anything.
  void RunFor(float seconds);
  // Runs frames until done() holds. After a frame it waits until the backend
  // has done what the frame asked, so the screens' time limits never run out
  // on a busy machine.
  bool RunUntil(const std::function<bool()>& done, int maxFrames = 1200);
  // From now on the backend answers in step with RunUntil's frames: what a
  // frame asks is done after it, and its answer arrives in the next frame,
  // never within the frame that asked. A test that looks at what the screen
  // shows between two answers needs this; on a worker thread an answer can
  // land in the same frame on a busy machine.
  void AnswerOncePerFrame();

  // The element at a path below the Canvas ("LoginPage/LoginStep"); null
  // when absent.
  engine::Element* Find(std::string_view path);
  engine::InputField& Field(std::string_view path);
  engine::Text& Label(std::string_view path);
  // The validity mark of a field: null while it is hidden.
  const engine::Toggle* Mark(std::string_view fieldPath);

  // A tap at the centre of the element, dispatched in one frame.
  void Tap(std::string_view path);
  // Taps the field and types text into it (it keeps the focus).
  void Type(std::string_view fieldPath, const std::string& text);
  void Press(engine::Key key, engine::KeyModifiers modifiers = {});
  // The path below the Canvas of the field or button with the keyboard
  // focus; "" for none.
  std::string KeyboardFocus();

  // Every line logged so far, and whether one contains a fragment.
  std::vector<std::string> LogLines() const;
  bool Logged(std::string_view fragment) const;

 private:
  std::string tag_;
  std::uint32_t seed_;
  std::unique_ptr<AppInstance> instance_;
  bool answerOncePerFrame_ = false;
  mutable std::mutex logMutex_;
  std::vector<std::string> log_;
};

// Phones on one embedded backend in a temporary folder.
class ScreensTest : public ::testing::Test {
 protected:
  ScreensTest();
  ~ScreensTest() override;

  // A new phone, started (its login screen is shown).
  Phone& AddPhone(const std::string& tag, std::uint32_t seed = 1);
  // The phone closed and started again on the same data folder: a later
  // start of the app.
  Phone& Restart(Phone& phone);

  // Registers through the onboarding and registration panels and waits for
  // the room selection screen; the e-mail is nickname@vesk.test.
  void RegisterThroughScreens(Phone& phone, const std::string& nickname);
  // Logs in through the login panel with typed texts and waits until the
  // flow has ended (room selection shown, or an error line written).
  void LogInThroughScreens(Phone& phone, const std::string& email, const std::string& password);

  // Stores a room of that many players in that state, written by an account
  // of the test's own (its owner and first player), not by any phone.
  void StoreRoom(const std::string& code, const std::string& state, int players);
  // Analytics events as "account id: name", oldest first, once every phone's
  // earlier operations have reached the service.
  std::vector<std::string> Events();

  std::filesystem::path FolderOf(const std::string& tag) const { return folder_ / tag; }
  // The service's clock: the wall clock, moved on by the test.
  void AdvanceServiceClock(std::chrono::seconds by) { serviceClockAhead_ += by.count(); }

  TempFolder folder_;
  std::atomic<std::int64_t> serviceClockAhead_{0};
  std::shared_ptr<WatchedRules> rules_;
  services::video::Service video_;
  std::unique_ptr<services::backend::Service> service_;
  std::vector<std::unique_ptr<Phone>> phones_;
  std::optional<services::backend::Session> tester_;
};

}  // namespace testing
}  // namespace vesk
