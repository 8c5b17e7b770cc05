// Live video between separate `vesk --headless --server` processes: the
// generated cameras go through a Janus the test runs in a namespace of its
// own, and each process reads the uid and picture number stamped on what its
// tiles show (--video-log). Presence stays with vesk-server.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <thread>

#include "tests/media/media_lab.h"
#include "tests/media/video_log_reading.h"
#include "tests/network/party_processes.h"

namespace vesk::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kFirst = "phone-1";
constexpr const char* kSecond = "phone-2";

double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Reads the log until holds() or the time is up; the last reading.
template <typename Holds>
VideoLogSeen WaitForLog(const std::filesystem::path& log, std::chrono::seconds timeout,
                        Holds holds) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  VideoLogSeen seen = ReadVideoLog(log);
  while (!holds(seen) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    seen = ReadVideoLog(log);
  }
  return seen;
}

class MediaPartyTest : public ::testing::Test {
 protected:
  // A vesk-server naming the lab's Janus, and two processes of one bot each
  // in one room, playing `games` games (by default on until the test ends);
  // their ICE agents gather on iceAddress.
  void StartParty(const std::vector<std::string>& serverExtra = {}, int games = 1000,
                  const std::string& iceAddress = MediaLab::kIceAddress) {
    std::vector<std::string> extra{"--janus", lab_.JanusUrl()};
    extra.insert(extra.end(), serverExtra.begin(), serverExtra.end());
    server_ = std::make_unique<ServerProcess>(lab_.Folder() / "server", "127.0.0.1:0", extra,
                                              lab_.Launch());
    ASSERT_FALSE(server_->Address().empty()) << server_->Process().Errors();
    party_ = std::make_unique<CrossProcessParty>(
        lab_.Folder(), "ws://" + server_->Address(), 2, games,
        std::vector<std::string>{"--ice-address", iceAddress, "--video-log", log_.string()},
        lab_.Launch());
    ASSERT_EQ(party_->StartError(), "");
  }

  std::string Errors(int player) const { return party_->Members()[player].process->Errors(); }

  MediaLab lab_{true};
  std::filesystem::path log_ = lab_.Folder() / "video.jsonl";
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<CrossProcessParty> party_;
};

TEST_F(MediaPartyTest, TwoProcessesSeeEachOthersCameraWithinThreeSeconds) {
  if (!lab_.Problem().empty()) GTEST_SKIP() << lab_.Problem();
  StartParty();
  const VideoLogSeen seen = WaitForLog(log_, 20s, [](const VideoLogSeen& seen) {
    const double both = std::max(seen.Joined(kFirst), seen.Joined(kSecond));
    return seen.Joined(kFirst) > 0 && seen.Joined(kSecond) > 0 && NowMs() > both + 3500;
  });
  ASSERT_GT(seen.Joined(kFirst), 0) << Errors(0);
  ASSERT_GT(seen.Joined(kSecond), 0) << Errors(1);
  // From the moment both are in the channel.
  const double both = std::max(seen.Joined(kFirst), seen.Joined(kSecond));
  for (const auto& [viewer, other] : {std::pair{kFirst, kSecond}, std::pair{kSecond, kFirst}}) {
    SCOPED_TRACE(viewer);
    const std::vector<TilePicture> remote = seen.Remote(viewer);
    ASSERT_FALSE(remote.empty()) << Errors(0) << Errors(1);
    EXPECT_GE(BestSecond(remote, both, both + 3000), 10) << remote.size() << " pictures";
    for (std::size_t i = 0; i < remote.size(); ++i) {
      // The tile of the other's uid shows the other's camera, newer each time.
      EXPECT_EQ(remote[i].tile, seen.OwnUid(other));
      EXPECT_EQ(remote[i].uid, seen.OwnUid(other));
      if (i > 0) {
        EXPECT_GT(remote[i].frame, remote[i - 1].frame);
      }
    }
  }
}

TEST_F(MediaPartyTest, AKilledPlayersTileStopsAndTheRoomHearsItDropped) {
  if (!lab_.Problem().empty()) GTEST_SKIP() << lab_.Problem();
  StartParty({"--video-grace-ms", "1000"});
  const VideoLogSeen before = WaitForLog(
      log_, 20s, [](const VideoLogSeen& seen) { return seen.Remote(kFirst).size() >= 15; });
  ASSERT_GE(before.Remote(kFirst).size(), 15u) << Errors(0);
  const std::uint32_t killed = before.OwnUid(kSecond);
  party_->Members()[1].process->Signal(SIGKILL);
  const double killedAt = NowMs();

  // vesk-server tells the room once the grace is over; Janus only carried
  // the pictures.
  const std::string dropped =
      "onUserOffline: uid = " + std::to_string(killed) + " reason = Dropped";
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (Errors(0).find(dropped) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_NE(Errors(0).find(dropped), std::string::npos) << Errors(0);
  // What was on its way when it died may still land; nothing after.
  for (const TilePicture& picture : ReadVideoLog(log_).Remote(kFirst)) {
    EXPECT_LT(picture.t, killedAt + 500) << "frame " << picture.frame;
  }
}

TEST_F(MediaPartyTest, WithoutItsCodecsThePartyPlaysToItsEndAndTheTilesSayNoVideo) {
  if (!lab_.Problem().empty()) GTEST_SKIP() << lab_.Problem();
  // The players' GStreamer finds no plugin at all (and keeps its registry
  // in the lab's folder): Janus answers, but nothing can encode or decode.
  const std::filesystem::path none = lab_.Folder() / "no-plugins";
  std::filesystem::create_directories(none);
  setenv("GST_PLUGIN_SYSTEM_PATH_1_0", none.c_str(), 1);
  setenv("GST_PLUGIN_PATH_1_0", none.c_str(), 1);
  setenv("GST_REGISTRY_1_0", (lab_.Folder() / "registry.bin").c_str(), 1);
  StartParty({}, 1);
  EXPECT_EQ(party_->Finish(180s), "");
  const VideoLogSeen seen = ReadVideoLog(log_);
  for (const auto& [device, other] : {std::pair{kFirst, kSecond}, std::pair{kSecond, kFirst}}) {
    SCOPED_TRACE(device);
    ASSERT_TRUE(seen.noVideo.contains(device));
    EXPECT_NE(seen.noVideo.at(device).find("webrtcbin"), std::string::npos)
        << seen.noVideo.at(device);
    ASSERT_TRUE(seen.says.contains(device));
    EXPECT_EQ(seen.says.at(device).at(seen.OwnUid(other)), "no video");
  }
}

TEST_F(MediaPartyTest, WhenICEFindsNoPathTheTilesSayNoVideoAndThePartyPlaysOn) {
  if (!lab_.Problem().empty()) GTEST_SKIP() << lab_.Problem();
  // An address the namespace does not have: the agents gather nothing.
  StartParty({}, 1000, "10.9.9.9");
  const VideoLogSeen seen = WaitForLog(log_, 40s, [](const VideoLogSeen& seen) {
    return seen.noVideo.contains(kFirst) && seen.noVideo.contains(kSecond);
  });
  for (const char* device : {kFirst, kSecond}) {
    SCOPED_TRACE(device);
    ASSERT_TRUE(seen.noVideo.contains(device)) << Errors(0) << Errors(1);
    EXPECT_NE(seen.noVideo.at(device).find("ICE"), std::string::npos) << seen.noVideo.at(device);
    EXPECT_TRUE(seen.Remote(device).empty());
  }
  // Still in the game: both play on.
  for (const PartyMember& member : party_->Members()) {
    EXPECT_FALSE(member.process->Wait(0ms)) << member.process->Errors();
  }
  EXPECT_GT(party_->MovesSoFar(), 0u);
}

// No namespace is needed: nothing answers where the server says Janus is.
TEST(MediaWithoutJanusTest, ThePartyPlaysToItsEndAndTheTilesSayNoVideo) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vesk-nojanus-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  const std::filesystem::path log = folder / "video.jsonl";
  ServerProcess server(folder / "server", "127.0.0.1:0", {"--janus", "ws://127.0.0.1:1"});
  ASSERT_FALSE(server.Address().empty()) << server.Process().Errors();
  CrossProcessParty party(folder, "ws://" + server.Address(), 2, 1, {"--video-log", log.string()});
  ASSERT_EQ(party.StartError(), "");
  EXPECT_EQ(party.Finish(180s), "");
  EXPECT_EQ(CompareTraces(party.Members()), "");
  const VideoLogSeen seen = ReadVideoLog(log);
  for (const auto& [device, other] : {std::pair{kFirst, kSecond}, std::pair{kSecond, kFirst}}) {
    SCOPED_TRACE(device);
    ASSERT_TRUE(seen.noVideo.contains(device));
    EXPECT_NE(seen.noVideo.at(device).find("Janus"), std::string::npos) << seen.noVideo.at(device);
    EXPECT_TRUE(seen.Remote(device).empty());
    // The other player's tile says so; the local camera still shows.
    ASSERT_TRUE(seen.says.contains(device));
    EXPECT_EQ(seen.says.at(device).at(seen.OwnUid(other)), "no video");
    EXPECT_GT(seen.OwnUid(device), 0u);
  }
  // The reason is in each device's log.
  for (const PartyMember& member : party.Members()) {
    EXPECT_NE(member.process->Errors().find("no video: Janus"), std::string::npos)
        << member.process->Errors();
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vesk::testing
