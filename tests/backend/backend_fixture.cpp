/*
 * Builds the setting for tests that run app instances against an embedded backend service.
 * BackendTest creates the rules, then the service, then a reader account of its own for looking at
 * and changing stored data directly; devices are added later and share that one service. A
 * Device's own operations are awaited by running frames on its instance, while Stored and Store
 * call the service without any device. Devices have to be destroyed before the service, which they
 * hold by reference.
 */
#include "tests/backend/backend_fixture.h"

#include "app/controller_manager.h"
#include "app/profile_manager.h"
#include "app/project_client.h"
#include "app/view_manager.h"
#include "records/room_from_snapshot.h"
#include "room_screen/game_room_view.h"

namespace vesk::testing {

Device::Device(services::backend::Service& service, const std::filesystem::path& folder,
               const std::string& tag, std::uint32_t seed) {
  AppInstanceSettings settings;
  settings.platform.deviceTag = tag;
  // Each tag gets its own folder below the test's, so devices in one test do not share local data.
  settings.platform.dataFolder = folder / tag;
  settings.platform.forceFileCredentials = true;
  settings.platform.randomSeed = seed;
  settings.demoVersion = true;
  instance_ = std::make_unique<AppInstance>(service, std::nullopt, settings);
  Frame();
  controller_ =
      instance_->Client()->GetManager<ControllerManager>().GetController<NetworkController>();
}

ProfileManager& Device::Profile() {
  return instance_->Client()->GetManager<ProfileManager>();
}

CurrentRoom& Device::Room() {
  return instance_->Client()->Room();
}

void Device::ChangeRoom(const std::function<void(RoomModel&)>& change) {
  // Needs a current room, since the result of Get is dereferenced. The change is made on a copy
  // and set once, so the current room is never seen half changed.
  RoomModel room = *Room().Get();
  change(room);
  Room().Set(std::move(room));
}

std::string Device::AccountId() {
  auto user = Profile().signedInUser();
  return user ? user->uid : std::string();
}

std::string Device::Register(const std::string& nickname) {
  const std::string email = nickname + "@vesk.test";
  Task<void> signUp = Await(Controller().SignUpUser(email, kPassword));
  EXPECT_TRUE(signUp.Succeeded()) << signUp.Error().message;
  Profile().MainProfile().Username = nickname;
  Task<void> push = Await(Controller().PushEntireUserProfile());
  EXPECT_TRUE(push.Succeeded()) << push.Error().message;
  return AccountId();
}

nlohmann::ordered_json Device::Read(const std::string& path) {
  Task<backend_client::Snapshot> read = Await(Instance().Backend().Root().Child(path).GetValue());
  EXPECT_TRUE(read.Succeeded()) << path << ": " << read.Error().message;
  // A failed read also gives null, but the expectation above has then already failed the test, so
  // it cannot pass as "nothing stored".
  return read.Succeeded() ? read.Value().value : nlohmann::ordered_json();
}

// Reads the room and parses it before touching the current one; if either step fails, the function
// returns early and the current room stays as it was.
void Device::Refresh(const std::string& code) {
  Task<backend_client::Snapshot> read =
      Await(Instance().Backend().Root().Child("gameRooms").Child(code).GetValue());
  ASSERT_TRUE(read.Succeeded()) << read.Error().message;
  std::string error;
  auto room = RoomModelFromSnapshot(read.Value(), Instance().Platform().Log(), error);
  ASSERT_TRUE(room) << error;
  Room().Set(std::move(*room));
}

RoomRecorder::RoomRecorder(Device& device, const std::string& code)
    : reference_(device.Instance().Backend().Root().Child("gameRooms").Child(code)) {
  token_ = reference_.Subscribe([this](const backend_client::ChangeEvent& event) {
    std::lock_guard lock(mutex_);
    // An error is recorded in the same list as an object with the single key "error", so a test
    // comparing snapshots sees it in its place in the order.
    snapshots_.push_back(event.snapshot ? event.snapshot->value
                                        : nlohmann::ordered_json{{"error", *event.error}});
  });
}

RoomRecorder::~RoomRecorder() {
  // The handler holds a pointer to this recorder, so the subscription has to end before the
  // members go.
  reference_.Unsubscribe(token_);
}

std::vector<nlohmann::ordered_json> RoomRecorder::Snapshots() const {
  std::lock_guard lock(mutex_);
  return snapshots_;
}

BackendTest::BackendTest(std::function<void(services::backend::ServiceSettings&)> configure,
                         RoomRulesSettings rules)
    : rules_(std::make_shared<WatchedRules>(std::make_shared<RoomRules>(rules))) {
  services::backend::ServiceSettings settings;
  settings.rules = rules_;
  settings.dataFolder = folder_ / "service";
  settings.minimumPasswordHashCost = true;
  // Runs after the defaults are filled in, so a test can override them, and before the service is
  // built from the settings.
  if (configure) configure(settings);
  service_ = std::make_unique<services::backend::Service>(settings);
  // No frames are run here, so the service's task has to be finished when the call returns; Stored
  // and Store rely on the same.
  Task<services::backend::Session> reader = service_->CreateAccount("reader@vesk.test", kPassword);
  EXPECT_TRUE(reader.Succeeded()) << reader.Error().message;
  if (reader.Succeeded()) reader_ = reader.Value();
  rules_->Trust(reader_.account.uid);
}

BackendTest::~BackendTest() {
  // Devices go before the service they use.
  devices_.clear();
}

Device& BackendTest::AddDevice() {
  // Taken before the device is added, so the first one is "phone-1" with seed 100 and the second
  // "phone-2" with seed 101. The list holds pointers, which keeps returned references valid as it
  // grows.
  const std::size_t index = devices_.size();
  devices_.push_back(std::make_unique<Device>(*service_, folder_.path(),
                                              "phone-" + std::to_string(index + 1),
                                              static_cast<std::uint32_t>(100 + index)));
  return *devices_.back();
}

Device& BackendTest::SignedIn(const std::string& nickname) {
  Device& device = AddDevice();
  device.Register(nickname);
  return device;
}

void BackendTest::Settle() {
  for (auto& device : devices_) device->Frame();
}

nlohmann::ordered_json BackendTest::Stored(const std::string& path) {
  Task<services::backend::JsonValue> read = service_->Read(reader_.token, path);
  EXPECT_TRUE(read.Succeeded()) << path << ": " << read.Error().message;
  // Null stands for both a failed read and an empty path, but only the failed read also fails the
  // test.
  if (!read.Succeeded() || !read.Value()) return nullptr;
  return *read.Value();
}

void BackendTest::Store(const std::string& path, const nlohmann::ordered_json& value) {
  Task<void> written = service_->Write(reader_.token, path, value);
  EXPECT_TRUE(written.Succeeded()) << path << ": " << written.Error().message;
}

// Follows the two steps of the controller, a check of the code and then the creation. The callback
// makes the created room the owner's current one. The code is returned even when a step failed,
// with the failure already recorded.
std::string BackendTest::CreateRoom(Device& owner) {
  const std::string code = owner.Controller().GenerateSixDigitsCode();
  Task<void> check = owner.Await(owner.Controller().CreateRoomnInitialCheck(code));
  EXPECT_TRUE(check.Succeeded()) << check.Error().message;
  Task<void> create = owner.Await(owner.Controller().CreateRoomFinalize(
      code,
      [&room = owner.Room()](bool, RoomSnapshot created) { room.Set(created); }));
  EXPECT_TRUE(create.Succeeded()) << create.Error().message;
  return code;
}

void BackendTest::JoinRoom(Device& device, const std::string& code) {
  Task<void> check = device.Await(device.Controller().JoinRoomInitialCheck(code));
  // A failed check skips the join, but this returns only from the helper; the calling test goes on
  // with its next line.
  ASSERT_TRUE(check.Succeeded()) << check.Error().message;
  Task<void> join = device.Await(device.Controller().JoinRoomFinal(code, nullptr));
  ASSERT_TRUE(join.Succeeded()) << join.Error().message;
}

}  // namespace vesk::testing
