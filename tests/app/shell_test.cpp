/*
 * Runs whole devices frame by frame against one backend and one video service, and checks
 * start-up, screens, the main-thread queue and the separation of devices. The fixture owns both
 * services and the captured logs. A test makes a device, calls RunFrame, which creates the client
 * on the first call, and then inspects managers and log lines.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "device/app_instance.h"
#include "app/controller_manager.h"
#include "app/main_app.h"
#include "app/profile_manager.h"
#include "app/project_client.h"
#include "app/view_manager.h"
#include "backend/network_controller.h"
#include "room_screen/game_room_view.h"
#include "screens/login_view.h"
#include "screens/room_options_view.h"
#include "screens/start_game_question_view.h"
#include "services/backend/service.h"
#include "services/video/service.h"
#include "tests/support/temp_folder.h"
#include "records/rules/room_rules.h"

namespace vesk {
namespace {

constexpr float kStep = 1.0f / 60.0f;

// Member order matters: service_ is built from folder_, so the folder must be declared first and
// is destroyed after it. Devices are locals of the tests and so end before the services and logs
// they refer to.
class ShellTest : public ::testing::Test {
 protected:
  // The tag selects both the data folder and the log, so two devices in one test need different
  // tags. Every device gets the same random seed.
  std::unique_ptr<AppInstance> MakeDevice(const std::string& tag, bool demo = false) {
    AppInstanceSettings settings;
    settings.platform.deviceTag = tag;
    settings.platform.dataFolder = folder_ / tag;
    settings.platform.forceFileCredentials = true;
    settings.platform.randomSeed = 42;
    settings.demoVersion = demo;
    auto device = std::make_unique<AppInstance>(*service_, videoService_, settings);
    // The sink keeps this pointer. Entries of a std::map stay where they are when other tags are
    // added, so making a second device does not invalidate it.
    auto* lines = &logs_[tag];
    device->Platform().Log().SetSink(
        [lines](const engine::LogLine& line) { lines->push_back(line.text); });
    return device;
  }

  std::vector<std::string>& LogOf(const std::string& tag) { return logs_[tag]; }

  testing::TempFolder folder_;
  std::unique_ptr<services::backend::Service> service_ = [this] {
    services::backend::ServiceSettings settings;
    settings.rules = std::make_shared<RoomRules>();
    settings.dataFolder = folder_ / "service";
    return std::make_unique<services::backend::Service>(settings);
  }();
  services::video::Service videoService_;
  std::map<std::string, std::vector<std::string>> logs_;
};

// Counts lines equal to text as a whole; a line that merely contains it does not count.
int Count(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

TEST_F(ShellTest, FirstFrameStartsOnceThenForwardsAndDrains) {
  auto device = MakeDevice("phone");
  ProjectClient* seenByQueuedAction = nullptr;
  // Queued before any client exists: had the queue been drained ahead of start-up, the pointer
  // would still be null after the frame.
  device->MainThread().Enqueue([&] { seenByQueuedAction = device->Client(); });
  EXPECT_EQ(device->Client(), nullptr);

  device->RunFrame(kStep);
  ProjectClient* client = device->Client();
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(device->Root().hasStarted);
  // The queue drains after start-up, in the same frame.
  EXPECT_EQ(seenByQueuedAction, client);
  EXPECT_TRUE(client->GetManager<ViewManager>().GetView<LoginView>()->IsShown());

  // A second frame must keep the same client and not show the login screen again, so the count of
  // its log line stays at 1.
  device->RunFrame(kStep);
  EXPECT_EQ(device->Client(), client);
  EXPECT_EQ(Count(LogOf("phone"), "LoginView: shown"), 1);
  EXPECT_EQ(device->Platform().Display().targetFrameRate, 60);
  EXPECT_EQ(device->Platform().Display().sleepTimeout, engine::SleepTimeout::Never);
}

TEST_F(ShellTest, ManagersScreensAndControllerComeInTheirOrder) {
  auto device = MakeDevice("phone");
  device->RunFrame(kStep);
  ProjectClient& client = *device->Client();
  auto& views = client.GetManager<ViewManager>();
  // An ASSERT, since the lines below index the list and must not run on a shorter one.
  ASSERT_EQ(views.viewsList.size(), 4u);
  // typeid of the dereferenced pointer gives the object's own class, so a class derived from
  // LoginView would fail here too.
  EXPECT_EQ(typeid(*views.viewsList[0]), typeid(LoginView));
  EXPECT_EQ(typeid(*views.viewsList[1]), typeid(RoomOptionsView));
  EXPECT_EQ(typeid(*views.viewsList[2]), typeid(GameRoomView));
  EXPECT_EQ(typeid(*views.viewsList[3]), typeid(StartGameQuestionView));
  EXPECT_EQ(views.MainCanvas, device->Platform().Canvas());
  // Building the room screen built the catalogue.
  EXPECT_EQ(views.GetView<GameRoomView>()->listOfCards.size(), 116u);

  auto& controllers = client.GetManager<ControllerManager>();
  ASSERT_EQ(controllers.controllersList.size(), 1u);
  NetworkController* network = controllers.GetController<NetworkController>();
  ASSERT_NE(network, nullptr);
  // The profile was loaded before the controller initialised and fetched it.
  EXPECT_EQ(network->_profileManager, &client.GetManager<ProfileManager>());
  // Nothing in this test has stored a profile, so these are the starting values.
  EXPECT_EQ(client.GetManager<ProfileManager>().MainProfile().Username, "Username");
  EXPECT_EQ(client.GetManager<ProfileManager>().MainProfile().GamesWon, 0);
}

// The demo setting only keeps the login screen hidden; all four views and the network controller
// must still be there.
TEST_F(ShellTest, DemoVersionShowsNoScreenButStartsEverything) {
  auto device = MakeDevice("phone", /*demo=*/true);
  device->RunFrame(kStep);
  ProjectClient& client = *device->Client();
  auto& views = client.GetManager<ViewManager>();
  EXPECT_FALSE(views.GetView<LoginView>()->IsShown());
  EXPECT_EQ(views.viewsList.size(), 4u);
  EXPECT_NE(client.GetManager<ControllerManager>().GetController<NetworkController>(), nullptr);
}

TEST_F(ShellTest, AFailingActionIsLoggedAndTheRestRunNextFrame) {
  auto device = MakeDevice("phone");
  // Gets start-up out of the way, so that the next frame has only the two queued actions to deal
  // with.
  device->RunFrame(kStep);
  std::vector<int> ran;
  device->MainThread().Enqueue([] { throw std::runtime_error("broken"); });
  device->MainThread().Enqueue([&] { ran.push_back(1); });
  // The exception must not leave RunFrame. It is logged and ends this frame's drain, so ran is
  // still empty here and becomes {1} only in the following frame.
  device->RunFrame(kStep);
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(Count(LogOf("phone"), "A main-thread action failed: broken"), 1);
  device->RunFrame(kStep);
  EXPECT_EQ(ran, std::vector<int>{1});
}

TEST_F(ShellTest, TwoDevicesSideBySideShareNothing) {
  auto a = MakeDevice("a");
  auto b = MakeDevice("b");
  a->RunFrame(kStep);
  b->RunFrame(kStep);
  EXPECT_NE(a->Client(), b->Client());
  EXPECT_NE(&a->Client()->GetManager<ProfileManager>(),
            &b->Client()->GetManager<ProfileManager>());

  int ranOnA = 0;
  a->MainThread().Enqueue([&] { ++ranOnA; });
  // A frame of b must leave a's action waiting; only a's own frame may raise the count from 0 to
  // 1.
  b->RunFrame(kStep);
  EXPECT_EQ(ranOnA, 0);
  a->RunFrame(kStep);
  EXPECT_EQ(ranOnA, 1);

  // Changes a's profile in place, so a profile shared between the devices would show the new name
  // on b at once.
  a->Client()->GetManager<ProfileManager>().MainProfile().Username = "Mira";
  EXPECT_EQ(b->Client()->GetManager<ProfileManager>().MainProfile().Username, "Username");

  a->Platform().Preferences().SetInt("GameOpened", 2);
  EXPECT_FALSE(b->Platform().Preferences().HasKey("GameOpened"));

  // Same seed, separate generators: drawing on one does not move the other.
  const int first = a->Platform().Random().Range(0, 1000000);
  // Equality also depends on both devices having drawn equally often before this point, which
  // holds as both went through the same start-up.
  EXPECT_EQ(b->Platform().Random().Range(0, 1000000), first);

  // Each device must have logged its own login screen once, in its own log, although both ran in
  // one process.
  EXPECT_EQ(Count(LogOf("a"), "LoginView: shown"), 1);
  EXPECT_EQ(Count(LogOf("b"), "LoginView: shown"), 1);
}

}  // namespace
}  // namespace vesk
