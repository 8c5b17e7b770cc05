// Frame times of the window: five bots play a party whose five phones are
// drawn side by side as the desktop host draws them (one software renderer,
// 360 x 640 panes, camera pictures on). A frame is every device's frame, the
// bots' turn and the drawing of the five panes. The figures are over the
// frames of whole games, from the owner's start through the deal and the play
// to the leaderboard; the party's assembly (accounts, lobby) is drawn too but
// counted apart. Measure on one core: `taskset -c 0 bench_frames`.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "device/app_instance.h"
#include "render/render_resources.h"
#include "render/sdl_backend.h"
#include "tests/support/temp_folder.h"
#include "tools/party_runner.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPhones = 5;
constexpr int kPaneWidth = 360;
constexpr int kPaneHeight = 640;
// The host's gap between panes and around them.
constexpr int kGap = 12;

// The window's drawing, as render::Host::Draw does it, on a surface.
class Window {
 public:
  explicit Window(const std::filesystem::path& assets) : resources_(assets) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, kPhones * kPaneWidth + (kPhones + 1) * kGap,
                                              kPaneHeight + 2 * kGap, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    backend_ = std::make_unique<vesk::render::SdlBackend>(renderer_, resources_.pictures(),
                                                          resources_.glyphs(), true);
  }
  ~Window() {
    backend_.reset();
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
  }

  vesk::render::RenderResources& resources() { return resources_; }

  void Draw(vesk::tools::HeadlessParty& party) {
    SDL_SetRenderDrawColor(renderer_, 22, 22, 28, 255);
    SDL_RenderClear(renderer_);
    for (std::size_t i = 0; i < party.DeviceCount(); ++i) {
      resources_.walker().Build(party.Device(i).Platform(), list_);
      const int x = kGap + static_cast<int>(i) * (kPaneWidth + kGap);
      backend_->Submit(list_, {x, kGap, kPaneWidth, kPaneHeight});
    }
    backend_->EndFrame();
    SDL_RenderFlush(renderer_);
  }

 private:
  vesk::render::RenderResources resources_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<vesk::render::SdlBackend> backend_;
  vesk::render::DrawList list_;
};

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

void BM_FivePanesThroughAGame(benchmark::State& state) {
  vesk::testing::TempFolder folder;
  std::ostringstream quiet;
  std::unique_ptr<Window> window;
  vesk::tools::HeadlessParty* drawn = nullptr;
  // Milliseconds of each frame, from the end of the last one.
  std::vector<double>* into = nullptr;
  std::vector<double> setupFrames, gameFrames;
  Clock::time_point last = Clock::now();

  vesk::tools::PartySettings settings;
  settings.devices = kPhones;
  settings.bots = kPhones;
  settings.seed = 5;
  settings.dataDir = folder.path();
  settings.afterFrame = [&] {
    window->Draw(*drawn);
    const Clock::time_point now = Clock::now();
    into->push_back(std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  };
  vesk::tools::HeadlessParty party(settings, quiet, quiet);
  drawn = &party;
  window = std::make_unique<Window>(party.Device(0).Platform().AssetsFolder());
  for (std::size_t i = 0; i < party.DeviceCount(); ++i) {
    party.Device(i).Platform().SetPaneSize(kPaneWidth, kPaneHeight);
    party.Device(i).Platform().SetSpriteSizeProvider(&window->resources().pictures());
  }

  std::string error;
  into = &setupFrames;
  last = Clock::now();
  if (!party.Assemble(error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  int games = 0;
  into = &gameFrames;
  for (auto _ : state) {
    last = Clock::now();
    if (!party.PlayUntilGames(++games, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  for (std::size_t i = 0; i < party.DeviceCount(); ++i) {
    party.Device(i).Platform().SetSpriteSizeProvider(nullptr);
  }
  state.counters["frames"] = static_cast<double>(gameFrames.size());
  state.counters["median_ms"] = Percentile(gameFrames, 0.5);
  state.counters["p99_ms"] = Percentile(gameFrames, 0.99);
  state.counters["worst_ms"] = Percentile(gameFrames, 1.0);
  state.counters["over_33ms"] = static_cast<double>(
      std::count_if(gameFrames.begin(), gameFrames.end(), [](double ms) { return ms > 33.3; }));
  state.counters["setup_worst_ms"] = Percentile(setupFrames, 1.0);
}
BENCHMARK(BM_FivePanesThroughAGame)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
