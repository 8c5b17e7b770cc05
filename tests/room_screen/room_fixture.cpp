/*
 * Runs several app instances in one process as phones on a shared embedded backend and video
 * service, and gives room tests the steps to sign up, create, join and wait. A phone is added and
 * registered first; then the owner creates the room, and the others join and open their screens
 * one by one. Frames moves all phones on together, and RunUntil repeats it until a condition
 * holds, while Await drives just the one phone whose task it waits for. Stored looks at the
 * backend through an account of the fixture's own, so what it sees does not depend on a phone's
 * state.
 */
#include "tests/room_screen/room_fixture.h"

#include <algorithm>

#include "app/controller_manager.h"
#include "app/profile_manager.h"
#include "app/project_client.h"
#include "app/view_manager.h"
#include "backend/network_controller.h"
#include "platform/engine/platform.h"
#include "room_screen/game_room_view.h"
#include "screens/room_options_view.h"
#include "screens/start_game_question_view.h"

namespace vesk::testing {

namespace {

constexpr const char* kPassword = "correct horse battery";

}  // namespace

Phone::Phone(services::backend::Service& backend, services::video::Service& video,
             const std::filesystem::path& folder, const std::string& tag, std::uint32_t seed,
             bool refusePermissions) {
  AppInstanceSettings settings;
  settings.platform.deviceTag = tag;
  settings.platform.dataFolder = folder / tag;
  settings.platform.forceFileCredentials = true;
  settings.platform.randomSeed = seed;
  settings.platform.paneWidth = 540;
  settings.platform.paneHeight = 960;
  settings.platform.refusePermissions = refusePermissions;
  settings.demoVersion = true;
  instance_ = std::make_unique<AppInstance>(backend, video, settings);
  // The sink holds its own share of the list. log_ is declared after instance_ and so is released
  // first, and lines logged while the instance shuts down still need somewhere to go.
  instance_->Platform().Log().SetSink(
      [log = log_](const engine::LogLine& line) { log->push_back(line.text); });
  Frame();
}

GameRoomView& Phone::Room() {
  return *instance_->Client()->GetManager<ViewManager>().GetView<GameRoomView>();
}

RoomOptionsView& Phone::Selection() {
  return *instance_->Client()->GetManager<ViewManager>().GetView<RoomOptionsView>();
}

StartGameQuestionView& Phone::Question() {
  return *instance_->Client()->GetManager<ViewManager>().GetView<StartGameQuestionView>();
}

NetworkController& Phone::Controller() {
  return *instance_->Client()->GetManager<ControllerManager>().GetController<NetworkController>();
}

std::string Phone::AccountId() {
  auto user = instance_->Client()->GetManager<ProfileManager>().signedInUser();
  return user ? user->uid : std::string();
}

void Phone::Register(const std::string& nickname) {
  nickname_ = nickname;
  Task<void> signUp = Await(Controller().SignUpUser(nickname + "@vesk.test", kPassword));
  ASSERT_TRUE(signUp.Succeeded()) << signUp.Error().message;
  instance_->Client()->GetManager<ProfileManager>().MainProfile().Username = nickname;
}

engine::Element* Phone::Find(const std::string& path) {
  engine::Element* self = Room().Self();
  return self != nullptr ? self->Find(path) : nullptr;
}

// False as well when the screen is closed or nothing is at path, so a misspelt path looks just
// like a hidden element.
bool Phone::Shown(const std::string& path) {
  engine::Element* element = Find(path);
  return element != nullptr && element->activeInHierarchy();
}

void Phone::Tap(engine::Element* element) {
  // A failed check returns from Tap alone: the test goes on without the tap or its frame.
  ASSERT_NE(element, nullptr);
  ASSERT_TRUE(element->activeInHierarchy()) << element->name() << " is hidden";
  Platform().Input().Tap(Platform().ScreenPositionOf(*element));
  Frame();
}

int Phone::LogCount(const std::string& line) const {
  return static_cast<int>(std::count(log_->begin(), log_->end(), line));
}

bool Phone::LogHas(const std::string& fragment) const {
  return std::any_of(log_->begin(), log_->end(), [&](const std::string& line) {
    return line.find(fragment) != std::string::npos;
  });
}

RoomTest::RoomTest(RoomRulesSettings rules)
    : rules_(std::make_shared<WatchedRules>(std::make_shared<RoomRules>(rules))) {
  services::backend::ServiceSettings settings;
  settings.rules = rules_;
  settings.dataFolder = folder_ / "service";
  settings.minimumPasswordHashCost = true;
  backend_ = std::make_unique<services::backend::Service>(settings);
  video_ = std::make_unique<services::video::Service>(videoClock_);
  // An account for Stored to read with, made before there are phones.
  Task<services::backend::Session> reader = backend_->CreateAccount("reader@vesk.test", kPassword);
  EXPECT_TRUE(reader.Succeeded()) << reader.Error().message;
  if (reader.Succeeded()) reader_ = reader.Value();
  rules_->Trust(reader_.account.uid);
}

RoomTest::~RoomTest() {
  // Work still on its way to a main thread (a leaving player's last writes)
  // runs before the phones go, and the phones go before their services.
  int quiet = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Twenty idle rounds in a row are needed, since a frame can queue new work: busy after 19 idle
  // ones starts again from 0. The 2 s limit ends the wait if the phones never settle.
  while (quiet < 20 && std::chrono::steady_clock::now() < deadline) {
    const bool idle = std::all_of(phones_.begin(), phones_.end(), [](const auto& phone) {
      return phone->Instance().MainThread().Empty();
    });
    quiet = idle ? quiet + 1 : 0;
    Frames();
  }
  phones_.clear();
}

Phone& RoomTest::AddPhone(const std::string& nickname, bool refusePermissions) {
  const std::size_t index = phones_.size();
  // The vector holds pointers, so a Phone& or Phone* given out earlier stays valid when it grows.
  phones_.push_back(std::make_unique<Phone>(
      *backend_, *video_, folder_.path(), "phone-" + std::to_string(index + 1),
      static_cast<std::uint32_t>(100 + index), refusePermissions));
  phones_.back()->Register(nickname);
  return *phones_.back();
}

std::string RoomTest::CreateRoom(Phone& owner) {
  NetworkController& network = owner.Controller();
  const std::string code = network.GenerateSixDigitsCode();
  Task<void> check = owner.Await(network.CreateRoomnInitialCheck(code));
  EXPECT_TRUE(check.Succeeded()) << check.Error().message;
  // The callback is what makes the room the owner's current one. The screen is not opened here;
  // the caller does that with Show.
  Task<void> create = owner.Await(network.CreateRoomFinalize(
      code, [&room = owner.Room().RoomData](bool, RoomSnapshot created) {
        room.Set(created);
      }));
  EXPECT_TRUE(create.Succeeded()) << create.Error().message;
  return code;
}

void RoomTest::JoinRoom(Phone& phone, const std::string& code) {
  Task<void> check = phone.Await(phone.Controller().JoinRoomInitialCheck(code));
  ASSERT_TRUE(check.Succeeded()) << check.Error().message;
  Task<void> join = phone.Await(phone.Controller().JoinRoomFinal(code, nullptr));
  ASSERT_TRUE(join.Succeeded()) << join.Error().message;
}

bool RoomTest::Waiting(Phone& phone) {
  GameRoomView& room = phone.Room();
  // Self is tested first, so a closed screen is never asked for its state.
  return room.Self() != nullptr && room.CurrentState() == GameRoomView::State::WAITING &&
         !phone.Shown("LoadingStep");
}

std::string RoomTest::RoomOf(const std::vector<Phone*>& phones) {
  const std::string code = CreateRoom(*phones.front());
  phones.front()->Room().Show();
  EXPECT_TRUE(RunUntil([&] { return Waiting(*phones.front()); }));
  // Each phone is in the waiting room before the next one joins, which fixes the joining order
  // that tests of the owner's hand-over build on.
  for (std::size_t i = 1; i < phones.size(); ++i) {
    JoinRoom(*phones[i], code);
    phones[i]->Room().Show();
    EXPECT_TRUE(RunUntil([&] { return Waiting(*phones[i]); }));
  }
  // The first phones learn of later ones only afterwards: with three phones, the owner's list has
  // to grow from 1 to 3.
  EXPECT_TRUE(RunUntil([&] {
    return std::all_of(phones.begin(), phones.end(), [&](Phone* phone) {
      return phone->Room().Session().listOfUsers.size() == phones.size();
    });
  }));
  return code;
}

std::vector<Phone*> RoomTest::PhonesInRoom(int n) {
  // Five names, so n runs from 1 to 5; RoomOf needs at least the owner.
  static const char* kNames[] = {"Ada", "Bo", "Cyd", "Dee", "Eve"};
  std::vector<Phone*> phones;
  for (int i = 0; i < n; ++i) phones.push_back(&AddPhone(kNames[i]));
  RoomOf(phones);
  return phones;
}

void RoomTest::Frames(int count) {
  for (int i = 0; i < count; ++i) {
    for (auto& phone : phones_) phone->Frame();
    // What the frames asked of the backend has ended before game time moves
    // on, however busy the machine: no deadline of the game runs out on a
    // worker that has not had its turn yet.
    for (auto& phone : phones_) phone->Instance().Backend().WaitUntilIdle();
  }
}

bool RoomTest::RunUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The condition is tested before the first frame, so one that already holds costs no game time.
  // Running out of time only returns false; the caller has to assert on it.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Frames();
  }
  return true;
}

nlohmann::ordered_json RoomTest::Stored(const std::string& path) {
  Task<services::backend::JsonValue> read = backend_->Read(reader_.token, path);
  EXPECT_TRUE(read.Succeeded()) << path << ": " << read.Error().message;
  // A failed read gives null too, like an empty path, but the check above has then already marked
  // the test as failed.
  if (!read.Succeeded() || !read.Value()) return nullptr;
  return *read.Value();
}

services::backend::Session RoomTest::SessionOf(Phone& phone) {
  // Works only after Register, which sets the nickname and signs up with this same password.
  Task<services::backend::Session> session =
      backend_->SignIn(phone.Nickname() + "@vesk.test", kPassword);
  EXPECT_TRUE(session.Succeeded()) << session.Error().message;
  return session.Succeeded() ? session.Value() : services::backend::Session{};
}

}  // namespace vesk::testing
