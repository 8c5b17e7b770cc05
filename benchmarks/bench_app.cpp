// The shell's own per-frame path: four screens updated and an empty
// main-thread queue drained. It must allocate nothing.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "device/app_instance.h"
#include "app/main_app.h"
#include "benchmarks/allocation_counter.h"
#include "services/backend/service.h"
#include "services/video/service.h"
#include "records/rules/room_rules.h"

namespace {

void BM_ShellFrame(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "vesk-bench-app";
  // A run that was cut short leaves its folder behind, and its files must not carry over into this
  // one.
  std::filesystem::remove_all(folder);
  vesk::services::backend::ServiceSettings serviceSettings;
  serviceSettings.rules = std::make_shared<vesk::RoomRules>();
  serviceSettings.dataFolder = folder / "service";
  vesk::services::backend::Service service(serviceSettings);
  vesk::AppInstanceSettings settings;
  settings.platform.dataFolder = folder / "phone";
  settings.platform.forceFileCredentials = true;
  settings.platform.randomSeed = 1;
  vesk::services::video::Service videoService;
  // Declared after both services, so it is destroyed before them.
  vesk::AppInstance device(service, videoService, settings);
  device.Platform().Log().SetSink([](const vesk::engine::LogLine&) {});
  // Runs before the first count is read, so what start-up allocates is not charged to the measured
  // frames.
  device.RunFrame(1.0f / 60.0f);  // start-up
  vesk::MainApp& root = device.Root();

  // The counter covers the whole process, so an allocation on another thread during the loop
  // counts too.
  const long before = vesk::benchmarks::AllocationCount();
  for (auto _ : state) root.Update();
  const long during = vesk::benchmarks::AllocationCount() - before;
  // Divided as doubles so that a rare allocation still shows: 5 over 1000 frames gives 0.005,
  // where integer division would give 0.
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(during) / static_cast<double>(state.iterations()));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ShellFrame);

}  // namespace

BENCHMARK_MAIN();
