/*
 * Test support that holds one video client in one object: a Platform on temporary folders, a
 * VideoEngine built on that Platform, and public vectors filled by the log sink and the engine's
 * callbacks. A test constructs a device around a Service, calls JoinRoom, runs frames and then
 * reads what was collected. FramesOfAll does the running for several devices in step.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/platform.h"
#include "platform/video/video_engine.h"
#include "services/video/service.h"
#include "tests/support/temp_folder.h"

namespace vesk::video_client::testing {

inline constexpr const char* kAppId = "0123456789abcdef0123456789ABCDEF";
inline constexpr const char* kChannel = "12345678";

// One device: its Platform on temporary folders with the log captured, its
// engine, and what the engine's callbacks reported.
struct VideoDevice {
  vesk::testing::TempFolder folder;
  std::unique_ptr<engine::Platform> platform;
  std::vector<engine::LogLine> logLines;
  std::shared_ptr<VideoEngine> engine;

  std::vector<Uid> joinedAs;
  std::vector<Uid> usersJoined;
  std::vector<std::pair<Uid, UserOfflineReason>> usersOffline;
  int connectionLosses = 0;

  VideoDevice(services::video::Service& service, const std::string& tag) {
    engine::PlatformSettings settings;
    settings.deviceTag = tag;
    settings.assetsFolder = folder / "assets";
    settings.dataFolder = folder / "data";
    settings.forceFileCredentials = true;
    settings.randomSeed = 1;
    platform = std::make_unique<engine::Platform>(settings);
    // The sink and the callbacks below keep this, so the device must stay where it was built. The
    // unique_ptr and the declared destructor already rule out copies and moves.
    platform->Log().SetSink([this](const engine::LogLine& line) { logLines.push_back(line); });
    engine = VideoEngine::Create(*platform, service, kAppId);
    engine->SetOnJoinChannelSuccess(
        [this](const std::string&, Uid uid, int) { joinedAs.push_back(uid); });
    engine->SetOnUserJoined([this](Uid uid, int) { usersJoined.push_back(uid); });
    engine->SetOnUserOffline(
        [this](Uid uid, UserOfflineReason reason) { usersOffline.emplace_back(uid, reason); });
    engine->SetOnConnectionLost([this] { ++connectionLosses; });
  }
  // Members die in reverse order of declaration, so the vectors declared after engine would go
  // before it. Resetting here keeps them alive for a callback made during shutdown, and drops this
  // engine reference before its Platform goes.
  ~VideoDevice() {
    engine.reset();
    platform.reset();
  }

  // The room's set-up: video and observer on, then the join.
  void JoinRoom(const std::string& channel = kChannel) {
    engine->EnableVideo();
    engine->EnableVideoObserver();
    engine->JoinChannel(channel, "", 0);
  }

  // The newest join counts after a rejoin; 0 means that no join has been reported yet.
  Uid uid() const { return joinedAs.empty() ? 0 : joinedAs.back(); }

  void Frames(int count) {
    for (int i = 0; i < count; ++i) platform->RunFrame(1.0f / 60);
  }

  bool Logged(const std::string& fragment) const {
    for (const auto& line : logLines) {
      if (line.text.find(fragment) != std::string::npos) return true;
    }
    return false;
  }
};

// Runs one frame of every device, in order.
inline void FramesOfAll(const std::vector<VideoDevice*>& devices, int count) {
  // Two devices and a count of 2 run as A, B, A, B, so none gets more than one frame ahead.
  for (int i = 0; i < count; ++i) {
    for (VideoDevice* device : devices) device->Frames(1);
  }
}

}  // namespace vesk::video_client::testing
