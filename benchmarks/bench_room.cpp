// Five phones in one room's waiting room, each publishing its camera and
// showing the other four at 15 pictures per second: one frame of all five
// (their updates), and drawing all five panes (draw list and software
// submit). The figures per phone are the totals divided by five.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/app_instance.h"
#include "app/controller_manager.h"
#include "app/profile_manager.h"
#include "app/project_client.h"
#include "app/view_manager.h"
#include "backend/network_controller.h"
#include "platform/engine/platform.h"
#include "render/render_resources.h"
#include "render/sdl_backend.h"
#include "room_screen/game_room_view.h"
#include "services/backend/service.h"
#include "services/video/service.h"
#include "tests/support/temp_folder.h"
#include "records/rules/room_rules.h"

namespace {

using vesk::AppInstance;
using vesk::GameRoomView;

// Measures what five phones in one room cost, once for their updates and once for drawing their
// panes. Both benchmarks first build a Room, which runs the real sign-up, create and join steps
// against a backend and a video service in this process. RunUntil drives that set-up by stepping
// all phones on the calling thread until a condition holds, and Await does the same for one
// backend task. A set-up that fails or takes too long ends the program, so no figures come from a
// half-filled room.
constexpr int kPhones = 5;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kPaneWidth = 360;
constexpr int kPaneHeight = 640;

GameRoomView& RoomOf(AppInstance& phone) {
  return *phone.Client()->GetManager<vesk::ViewManager>().GetView<GameRoomView>();
}

vesk::NetworkController& NetworkOf(AppInstance& phone) {
  return *phone.Client()
              ->GetManager<vesk::ControllerManager>()
              .GetController<vesk::NetworkController>();
}

// Frames until done() holds; the set-up's backend work ends on worker threads.
template <class Done>
void RunUntil(std::vector<std::unique_ptr<AppInstance>>& phones, Done done) {
  // Each call gets its own 30 seconds, on a clock that changes to the system time do not move.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::cerr << "bench_room: the room never came together\n";
      std::exit(1);
    }
    // All phones advance, not just the one being waited for, so those already in the room keep up
    // with it. Each step counts as 1/60 s however little real time has passed.
    for (auto& phone : phones) phone->RunFrame(kStep);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// The task is held by reference only, which suits a temporary passed in the call: it lives until
// Await returns. The result value is not handed on; callers that need it use a callback.
template <class T>
void Await(std::vector<std::unique_ptr<AppInstance>>& phones, const vesk::Task<T>& task) {
  RunUntil(phones, [&] { return task.IsDone(); });
  if (task.Failed()) {
    std::cerr << "bench_room: " << task.Error().message << "\n";
    std::exit(1);
  }
}

// Five phones waiting in one room, every tile bound.
class Room {
 public:
  // Makes all five phones first, then brings them into the room one after another. The first
  // creates the room, and its code lets the other four join, so the order of the second loop
  // matters.
  Room() {
    vesk::services::backend::ServiceSettings settings;
    settings.rules = std::make_shared<vesk::RoomRules>();
    settings.dataFolder = folder_.path() / "service";
    settings.minimumPasswordHashCost = true;
    backend_ = std::make_unique<vesk::services::backend::Service>(settings);
    for (int i = 0; i < kPhones; ++i) {
      vesk::AppInstanceSettings phone;
      // A tag, data folder and random seed of its own keeps each phone a separate device.
      phone.platform.deviceTag = "phone-" + std::to_string(i + 1);
      phone.platform.dataFolder = folder_.path() / phone.platform.deviceTag;
      phone.platform.forceFileCredentials = true;
      phone.platform.randomSeed = static_cast<std::uint32_t>(i + 1);
      phone.platform.paneWidth = kPaneWidth;
      phone.platform.paneHeight = kPaneHeight;
      phone.demoVersion = true;
      phones.push_back(std::make_unique<AppInstance>(*backend_, video_, phone));
      phones.back()->Platform().Log().SetSink([](const vesk::engine::LogLine&) {});
      phones.back()->RunFrame(kStep);
    }
    std::string code;
    for (int i = 0; i < kPhones; ++i) {
      AppInstance& phone = *phones[static_cast<std::size_t>(i)];
      vesk::NetworkController& network = NetworkOf(phone);
      const std::string name = "Player" + std::to_string(i + 1);
      Await(phones, network.SignUpUser(name + "@vesk.bench", "correct horse battery"));
      phone.Client()->GetManager<vesk::ProfileManager>().MainProfile().Username = name;
      GameRoomView& room = RoomOf(phone);
      if (i == 0) {
        code = network.GenerateSixDigitsCode();
        Await(phones, network.CreateRoomnInitialCheck(code));
        // The created room's snapshot arrives through the callback and goes into the view before
        // Show is called below.
        Await(phones, network.CreateRoomFinalize(
                          code, [&room](bool, vesk::RoomSnapshot created) {
                            room.RoomData.Set(created);
                          }));
      } else {
        Await(phones, network.JoinRoomInitialCheck(code));
        Await(phones, network.JoinRoomFinal(code, nullptr));
      }
      room.Show();
      // The next phone starts only when this one is in the waiting state, has a user id in its
      // session and no longer shows its loading step.
      RunUntil(phones, [&] {
        return room.CurrentState() == GameRoomView::State::WAITING && room.Session().userUid != 0 &&
               !room.Self()->Find("LoadingStep")->activeSelf();
      });
    }
    // Phones that entered early were done before the later ones joined, so each must still see its
    // user list grow to five.
    RunUntil(phones, [&] {
      for (auto& phone : phones) {
        if (RoomOf(*phone).Session().listOfUsers.size() != static_cast<std::size_t>(kPhones)) return false;
      }
      return true;
    });
    // Every surface has had its first pictures.
    for (int frame = 0; frame < 30; ++frame) {
      for (auto& phone : phones) phone->RunFrame(kStep);
    }
  }
  // Members are destroyed in reverse order of declaration, which would end the services and the
  // folder before the phones. Clearing the phones here ends them while the backend and video
  // service they were given still exist.
  ~Room() { phones.clear(); }

  std::vector<std::unique_ptr<AppInstance>> phones;

 private:
  vesk::testing::TempFolder folder_;
  std::unique_ptr<vesk::services::backend::Service> backend_;
  vesk::services::video::Service video_;
};

// The room is built outside the timed loop, and anew each time the library calls this function to
// settle on an iteration count.
void BM_RoomUpdate(benchmark::State& state) {
  Room room;
  for (auto _ : state) {
    for (auto& phone : room.phones) phone->RunFrame(kStep);
  }
  // An inverted rate is seconds per phone and frame: 100 iterations in 1 s are 500 phone frames,
  // so 0.002 s each.
  state.counters["per_phone"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kPhones),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Wall time is used because the default, the benchmark thread's CPU time, would leave out waiting
// and work on other threads.
BENCHMARK(BM_RoomUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RoomRender(benchmark::State& state) {
  Room room;
  // One set of resources, one surface and one renderer serve all five panes, which are drawn over
  // each other in turn.
  vesk::render::RenderResources resources(room.phones.front()->Platform().AssetsFolder());
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, kPaneWidth, kPaneHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  {
    vesk::render::SdlBackend backend(renderer, resources.pictures(), resources.glyphs());
    vesk::render::DrawList list;
    const auto draw = [&] {
      for (auto& phone : room.phones) {
        resources.walker().Build(phone->Platform(), list);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        backend.Submit(list, {0, 0, kPaneWidth, kPaneHeight});
        backend.EndFrame();
        SDL_RenderFlush(renderer);
      }
    };
    draw();  // pictures painted, glyphs rasterised, textures made
    for (auto _ : state) {
      // New video pictures arrive between draws, as in the window.
      state.PauseTiming();
      // The pause keeps these updates out of the drawing time; BM_RoomUpdate measures them on
      // their own.
      for (auto& phone : room.phones) phone->RunFrame(kStep);
      state.ResumeTiming();
      draw();
    }
    // Read when the list was last built for the fifth phone.
    state.counters["quads"] = static_cast<double>(list.quads.size());
    state.counters["per_phone"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kPhones),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }
  // The backend's scope has closed by now. The renderer paints into the surface, so it goes first.
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}
BENCHMARK(BM_RoomRender)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
