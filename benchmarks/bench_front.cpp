// App start to the login screen: a new device on an empty data folder, its
// first frame (start-up, the login template built and shown), and the first
// picture of it drawn offscreen.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "device/app_instance.h"
#include "render/offscreen.h"
#include "services/backend/service.h"
#include "services/video/service.h"
#include "records/rules/room_rules.h"

namespace {

class Start {
 public:
  Start() : folder_(std::filesystem::temp_directory_path() / "vesk-bench-front") {
    std::filesystem::remove_all(folder_);
    vesk::services::backend::ServiceSettings settings;
    settings.rules = std::make_shared<vesk::RoomRules>();
    settings.dataFolder = folder_ / "service";
    settings.log = [](std::string_view) {};
    service_ = std::make_unique<vesk::services::backend::Service>(settings);
  }
  ~Start() {
    service_.reset();
    std::filesystem::remove_all(folder_);
  }

  // A device on a data folder of its own, not started yet.
  std::unique_ptr<vesk::AppInstance> NewDevice(int paneWidth = 360, int paneHeight = 640) {
    vesk::AppInstanceSettings settings;
    settings.platform.paneWidth = paneWidth;
    settings.platform.paneHeight = paneHeight;
    settings.platform.dataFolder = folder_ / ("phone-" + std::to_string(++devices_));
    settings.platform.forceFileCredentials = true;
    settings.platform.randomSeed = 1;
    auto device = std::make_unique<vesk::AppInstance>(*service_, video_, settings);
    device->Platform().Log().SetSink([](const vesk::engine::LogLine&) {});
    return device;
  }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<vesk::services::backend::Service> service_;
  vesk::services::video::Service video_;
  int devices_ = 0;
};

void BM_StartToLoginScreenBuilt(benchmark::State& state) {
  Start start;
  for (auto _ : state) {
    auto device = start.NewDevice();
    device->RunFrame(1.0f / 60.0f);
    state.PauseTiming();
    device.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToLoginScreenBuilt)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pane in pixels: the desktop window's (360 x 640) and a full phone's.
void BM_StartToLoginScreenDrawn(benchmark::State& state) {
  Start start;
  for (auto _ : state) {
    auto device =
        start.NewDevice(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    device->RunFrame(1.0f / 60.0f);
    vesk::render::OffscreenRenderer renderer(device->Platform().AssetsFolder());
    benchmark::DoNotOptimize(renderer.Render(device->Platform()));
    state.PauseTiming();
    device.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToLoginScreenDrawn)
    ->Args({360, 640})
    ->Args({1080, 1920})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
