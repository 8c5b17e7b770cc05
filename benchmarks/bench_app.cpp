// The shell's own per-frame path: four screens updated and an empty
// main-thread queue drained. It must allocate nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "app/app_instance.h"
#include "app/main_app.h"
#include "services/backend/service.h"
#include "services/video/service.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

void BM_ShellFrame(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "vesk-bench-app";
  std::filesystem::remove_all(folder);
  vesk::services::backend::ServiceSettings serviceSettings;
  serviceSettings.dataFolder = folder / "service";
  vesk::services::backend::Service service(serviceSettings);
  vesk::AppInstanceSettings settings;
  settings.platform.dataFolder = folder / "phone";
  settings.platform.forceFileCredentials = true;
  settings.platform.randomSeed = 1;
  vesk::services::video::Service videoService;
  vesk::AppInstance device(service, videoService, settings);
  device.Platform().Log().SetSink([](const vesk::engine::LogLine&) {});
  device.RunFrame(1.0f / 60.0f);  // start-up
  vesk::MainApp& root = device.Root();

  const long before = allocations.load();
  for (auto _ : state) root.Update();
  const long during = allocations.load() - before;
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(during) / static_cast<double>(state.iterations()));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ShellFrame);

}  // namespace

BENCHMARK_MAIN();
