/*
 * Puts several devices on one video service and checks which channel events each of them hears. An
 * event waits until the receiving device runs a frame and only then becomes a callback, so the
 * tests choose who runs frames and when. The service's clock is moved by hand, which lets silence
 * time out without real waiting. Unless a test replaces a callback, the devices record what they
 * hear in lists that the assertions read.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/video/video_device.h"

namespace vesk::video_client {
namespace {

using namespace std::chrono_literals;
using testing::FramesOfAll;
using testing::kChannel;
using testing::VideoDevice;

// The clock is shared between the test and the service and must be declared first, because the
// service is constructed from it. The devices are locals of each test, so they are gone before the
// service is.
class VideoChannelTest : public ::testing::Test {
 protected:
  std::shared_ptr<services::video::ManualClock> clock =
      std::make_shared<services::video::ManualClock>();
  services::video::Service service{clock};
};

TEST_F(VideoChannelTest, CallbacksComeOnlyDuringTheDevicesFrameOnItsThread) {
  VideoDevice first(service, "phone-1");
  first.JoinRoom();
  first.Frames(1);
  ASSERT_EQ(first.joinedAs.size(), 1u);

  VideoDevice second(service, "phone-2");
  bool inFrame = false;
  std::vector<std::thread::id> threads;
  std::vector<bool> duringFrame;
  int joinElapsed = -1;
  auto note = [&] {
    threads.push_back(std::this_thread::get_id());
    duringFrame.push_back(inFrame);
  };
  // These callbacks replace the device's own recording ones, so they must fill joinedAs and
  // usersJoined themselves for the checks below.
  second.engine->SetOnJoinChannelSuccess([&](const std::string& channel, Uid uid, int elapsed) {
    EXPECT_EQ(channel, kChannel);
    second.joinedAs.push_back(uid);
    joinElapsed = elapsed;
    note();
  });
  second.engine->SetOnUserJoined([&](Uid uid, int) {
    second.usersJoined.push_back(uid);
    note();
  });

  std::thread::id deviceThread;
  // Joining and running the frame happen on a second thread, so a callback delivered on the test's
  // main thread would show a different id.
  std::thread driver([&] {
    deviceThread = std::this_thread::get_id();
    second.JoinRoom();
    EXPECT_TRUE(threads.empty()) << "nothing may arrive outside a frame";
    inFrame = true;
    second.platform->RunFrame(0.25f);  // the clock moves before the callbacks
    inFrame = false;
  });
  // After the join the main thread can read what the callbacks wrote without a lock.
  driver.join();

  // The joiner learns its uid, then who is already there; the others hear of it.
  first.Frames(1);
  ASSERT_EQ(second.joinedAs.size(), 1u);
  EXPECT_NE(second.uid(), 0u);
  EXPECT_NE(second.uid(), first.uid());
  EXPECT_EQ(second.usersJoined, std::vector<Uid>{first.uid()});
  EXPECT_EQ(first.usersJoined, std::vector<Uid>{second.uid()});
  // The 0.25 second frame is the only time that passes between the request and its callback, hence
  // 250 milliseconds; callbacks run before the clock step would report 0.
  EXPECT_EQ(joinElapsed, 250);
  // One call is the join success, the other the news of the first device.
  ASSERT_EQ(threads.size(), 2u);
  for (std::size_t i = 0; i < threads.size(); ++i) {
    EXPECT_EQ(threads[i], deviceThread);
    EXPECT_TRUE(duringFrame[i]);
  }
}

TEST_F(VideoChannelTest, LeavingGivesQuitAndTheEngineCanJoinAgain) {
  VideoDevice stayer(service, "phone-1");
  VideoDevice leaver(service, "phone-2");
  stayer.JoinRoom();
  leaver.JoinRoom();
  FramesOfAll({&stayer, &leaver}, 1);
  const Uid oldUid = leaver.uid();

  // Both calls return true, yet the stayer must hear a single Quit.
  EXPECT_TRUE(leaver.engine->LeaveChannel());
  EXPECT_TRUE(leaver.engine->LeaveChannel());  // already out: nothing to do
  FramesOfAll({&stayer, &leaver}, 1);
  EXPECT_EQ(stayer.usersOffline,
            (std::vector<std::pair<Uid, UserOfflineReason>>{{oldUid, UserOfflineReason::Quit}}));

  ASSERT_TRUE(leaver.engine->JoinChannel(kChannel, "", 0));
  EXPECT_FALSE(leaver.engine->JoinChannel(kChannel, "", 0));  // one channel at a time
  FramesOfAll({&stayer, &leaver}, 1);
  EXPECT_EQ(leaver.joinedAs.size(), 2u);
  // The list keeps the first arrival too, so the second join adds one entry and does not replace
  // the old one.
  EXPECT_EQ(stayer.usersJoined, (std::vector<Uid>{oldUid, leaver.uid()}));
}

TEST_F(VideoChannelTest, SilentDeviceIsDroppedAndLearnsItWhenItComesBack) {
  VideoDevice silent(service, "phone-1");
  VideoDevice other(service, "phone-2");
  silent.JoinRoom();
  other.JoinRoom();
  FramesOfAll({&silent, &other}, 1);

  // Only the other device keeps running frames while the service's clock moves.
  clock->Advance(4900ms);
  other.Frames(1);
  EXPECT_TRUE(other.usersOffline.empty());
  // At 4.9 seconds the silent device still counts as present. Another 100 milliseconds makes
  // exactly 5 seconds, and reaching that limit is enough to be dropped.
  clock->Advance(100ms);
  other.Frames(1);
  EXPECT_EQ(
      other.usersOffline,
      (std::vector<std::pair<Uid, UserOfflineReason>>{{silent.uid(), UserOfflineReason::Dropped}}));

  // The silent device hears of its loss only now, since it ran no frame while the others were
  // being told.
  silent.Frames(1);
  EXPECT_EQ(silent.connectionLosses, 1);
}

TEST_F(VideoChannelTest, CutConnectionIsReportedAndTheDeviceCanJoinAfresh) {
  VideoDevice victim(service, "phone-1");
  VideoDevice other(service, "phone-2");
  victim.JoinRoom();
  other.JoinRoom();
  FramesOfAll({&victim, &other}, 1);
  const Uid lostUid = victim.uid();

  service.CutConnection(victim.engine->connection());
  EXPECT_EQ(victim.connectionLosses, 0);  // only during its frame
  FramesOfAll({&victim, &other}, 1);
  EXPECT_EQ(victim.connectionLosses, 1);

  // A cut is not a goodbye: the other device is told after the drop time has passed, and the
  // reason is Dropped, not Quit.
  clock->Advance(services::video::Service::kDropAfter);
  FramesOfAll({&victim, &other}, 1);
  EXPECT_EQ(
      other.usersOffline,
      (std::vector<std::pair<Uid, UserOfflineReason>>{{lostUid, UserOfflineReason::Dropped}}));

  // Leaving succeeds although the connection is already gone, and the join that follows is a new
  // session that the other device hears as another arrival.
  ASSERT_TRUE(victim.engine->LeaveChannel());
  ASSERT_TRUE(victim.engine->JoinChannel(kChannel, "", 0));
  FramesOfAll({&victim, &other}, 1);
  EXPECT_EQ(victim.joinedAs.size(), 2u);
  EXPECT_EQ(other.usersJoined, (std::vector<Uid>{lostUid, victim.uid()}));
}

TEST_F(VideoChannelTest, CallbacksCanBeReplacedRemovedAndMayLeaveMidway) {
  VideoDevice a(service, "phone-1");
  VideoDevice b(service, "phone-2");
  a.JoinRoom();
  b.JoinRoom();
  FramesOfAll({&a, &b}, 1);

  // This device joins last, so news of two present users is waiting behind its own join success.
  VideoDevice late(service, "phone-3");
  int replacedJoins = 0;
  late.engine->SetOnUserJoined([&](Uid, int) { ++replacedJoins; });
  // A join success that leaves at once: the news still queued for that
  // session (a and b being there) must not arrive.
  late.engine->SetOnJoinChannelSuccess([&](const std::string&, Uid uid, int) {
    late.joinedAs.push_back(uid);
    // Leaving from inside a callback changes the session while its events are still being
    // delivered, so delivery has to notice this before the next event.
    late.engine->LeaveChannel();
  });
  late.JoinRoom();
  late.Frames(1);
  EXPECT_EQ(late.joinedAs.size(), 1u);
  EXPECT_EQ(replacedJoins, 0);
  // An empty list here shows that the replaced callback was not called either.
  EXPECT_TRUE(late.usersJoined.empty());

  // Removed callbacks are not called.
  a.engine->SetOnUserOffline({});
  FramesOfAll({&a, &b}, 1);
  EXPECT_TRUE(a.usersOffline.empty());
  EXPECT_EQ(
      b.usersOffline,
      (std::vector<std::pair<Uid, UserOfflineReason>>{{late.uid(), UserOfflineReason::Quit}}));
}

TEST_F(VideoChannelTest, DestroyedEngineIsALoggedNoOp) {
  VideoDevice gone(service, "phone-1");
  VideoDevice other(service, "phone-2");
  gone.JoinRoom();
  other.JoinRoom();
  FramesOfAll({&gone, &other}, 1);
  const Uid goneUid = gone.uid();

  // Destroy also takes the engine out of its channel, so the other device gets Quit at once and
  // need not wait for the drop time.
  gone.engine->Destroy();
  FramesOfAll({&gone, &other}, 1);
  EXPECT_EQ(other.usersOffline,
            (std::vector<std::pair<Uid, UserOfflineReason>>{{goneUid, UserOfflineReason::Quit}}));

  // The engine object outlives Destroy, so calls on it stay valid C++ and must answer with false
  // and a log line.
  VideoEngine& engine = *gone.engine;
  const std::vector<std::function<bool()>> calls = {
      [&] { return engine.SetLogFilter(LogFilter::Debug); },
      [&] { return engine.EnableVideo(); },
      [&] { return engine.DisableVideoObserver(); },
      [&] { return engine.SetVideoEncoderConfiguration({}); },
      [&] {
        return engine.SetAudioProfile(AudioProfile::MusicStandardStereo,
                                      AudioScenario::ChatRoomEntertainment);
      },
      [&] { return engine.JoinChannel(kChannel, "", 0); },
      [&] { return engine.LeaveChannel(); },
      [&] { return engine.AdjustPlaybackSignalVolume(50); },
      [&] { return engine.PlayEffect(1, "a.mp3", 0, 1, 0, 100, false); },
      [&] { return engine.SetOnUserJoined([](Uid, int) {}); },
      [&] { return engine.SetCameraSource(nullptr); },
  };
  for (std::size_t i = 0; i < calls.size(); ++i) {
    gone.logLines.clear();
    EXPECT_FALSE(calls[i]()) << "call " << i;
    // The text matters as much as the false result, because a call could also be refused for its
    // arguments.
    EXPECT_TRUE(gone.Logged("after Destroy is ignored")) << "call " << i;
  }
  gone.logLines.clear();
  engine.Destroy();
  EXPECT_TRUE(gone.Logged("Destroy after Destroy is ignored"));
  // Three more frames give the ignored JoinChannel time to show up; the list must still hold just
  // the first arrival.
  FramesOfAll({&gone, &other}, 3);
  EXPECT_EQ(other.usersJoined, std::vector<Uid>{goneUid});
}

TEST_F(VideoChannelTest, CreateRefusesMalformedApplicationIds) {
  vesk::testing::TempFolder folder;
  engine::PlatformSettings settings;
  settings.assetsFolder = folder / "assets";
  settings.dataFolder = folder / "data";
  engine::Platform platform(settings);
  std::vector<std::string> errors;
  platform.Log().SetSink([&](const engine::LogLine& line) {
    if (line.level == engine::LogLevel::Error) errors.push_back(line.text);
  });
  const std::string good = testing::kAppId;
  // The ids are empty, one character short, one too long, and of the right length with a letter
  // outside hexadecimal or a space at the end.
  for (const std::string& appId :
       {std::string(), good.substr(1), good + "0", good.substr(1) + "g", good.substr(1) + " "}) {
    errors.clear();
    EXPECT_EQ(VideoEngine::Create(platform, service, appId), nullptr) << appId;
    // Stops the test unless there is exactly one error, since the next line reads the first entry.
    ASSERT_EQ(errors.size(), 1u) << appId;
    EXPECT_NE(errors[0].find("32 hexadecimal characters"), std::string::npos);
  }
  EXPECT_NE(VideoEngine::Create(platform, service, good), nullptr);
}

}  // namespace
}  // namespace vesk::video_client
