// Five devices in one channel, each publishing its generated camera at 15 fps
// and showing the four others on video surfaces (and, in the second case, its
// own camera too). One iteration is one frame of one device, taken in turn,
// so the time per iteration is the cost of a device frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/image.h"
#include "platform/engine/platform.h"
#include "platform/video/video_engine.h"
#include "platform/video/video_surface.h"
#include "services/video/service.h"

namespace {

using namespace vesk;

constexpr int kDevices = 5;

struct Device {
  std::unique_ptr<engine::Platform> platform;
  std::shared_ptr<video_client::VideoEngine> engine;
  std::vector<video_client::Uid> others;
};

// The devices, their joins and their tiles are set up before the timed loop, so that only RunFrame
// and the turn counter are measured.
void BM_DeviceFrame(benchmark::State& state) {
  const bool withLocalTile = state.range(0) != 0;
  const auto folder = std::filesystem::temp_directory_path() / "vesk-bench-video";
  // Declared before the devices, so that it outlives the engines made with it, on the early return
  // as well.
  services::video::Service service;
  std::vector<Device> devices(kDevices);
  for (int i = 0; i < kDevices; ++i) {
    engine::PlatformSettings settings;
    settings.deviceTag = "phone-" + std::to_string(i + 1);
    settings.dataFolder = folder / settings.deviceTag;
    settings.forceFileCredentials = true;
    settings.randomSeed = 1;
    devices[i].platform = std::make_unique<engine::Platform>(settings);
    devices[i].platform->Log().SetSink([](const engine::LogLine&) {});
    auto& engine = devices[i].engine;
    engine = video_client::VideoEngine::Create(*devices[i].platform, service,
                                               "0123456789abcdef0123456789abcdef");
    // The handler keeps a reference into the devices vector, which has its full size from the
    // start: growing it here would leave the reference dangling. It is set before JoinChannel, so
    // that no join goes unheard.
    engine->SetOnUserJoined(
        [&others = devices[i].others](video_client::Uid uid, int) { others.push_back(uid); });
    engine->EnableVideo();
    engine->EnableVideoObserver();
    engine->JoinChannel("12345678", "", 0);
  }
  // Runs after all five joins, so that each device has two frames in which to learn of the others
  // before they are counted.
  for (int frame = 0; frame < 2; ++frame) {
    for (auto& device : devices) device.platform->RunFrame(1.0f / 60);
  }
  for (auto& device : devices) {
    // With five devices each must have heard of four; fewer tiles would make the measured frame
    // cheaper than its label says.
    if (device.others.size() != kDevices - 1) {
      state.SkipWithError("the devices did not all meet in the channel");
      return;
    }
    auto addTile = [&device](video_client::Uid uid) {
      engine::Element* tile = device.platform->Canvas()->CreateChild("Tile");
      tile->SetSize({240, 320});
      tile->AddComponent<engine::RawImage>();
      auto* surface = tile->AddComponent<video_client::VideoSurface>(*device.engine);
      surface->SetForUser(uid);
      surface->SetGameFps(60);
    };
    for (video_client::Uid uid : device.others) addTile(uid);
    if (withLocalTile) addTile(video_client::kLocalVideo);
  }

  // The turns go 0, 1, 2, 3, 4, 0 and so on, so five iterations take every device one frame of
  // 1/60 s further.
  std::size_t next = 0;
  for (auto _ : state) {
    devices[next].platform->RunFrame(1.0f / 60);
    next = (next + 1) % devices.size();
  }
  state.SetLabel(withLocalTile ? "4 remote + local tile" : "4 remote tiles");
  // The platforms go before the folder that holds their data folders is removed.
  devices.clear();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DeviceFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
