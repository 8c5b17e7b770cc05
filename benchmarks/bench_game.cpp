// The card game's cost. The rules alone: a recorded five-player game's log
// applied to a table in a plain loop, as a replay test or a server's referee
// does. A replayed move: a phone that watches a recorded
// five-player game replays its whole log, engine and presentation, without
// drawing; the figure per move is the time of the frames that replay it. A
// headless game: five bots play one whole game on embedded services, as
// `vesk --headless` does; the counters say how much faster than real time it
// runs and the peak memory of the process.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "device/app_instance.h"
#include "app/controller_manager.h"
#include "app/project_client.h"
#include "app/view_manager.h"
#include "backend/network_controller.h"
#include "game/apply_move.h"
#include "records/records.h"
#include "room/room_session.h"
#include "room_screen/game_room_view.h"
#include "tests/support/temp_folder.h"
#include "tools/party_runner.h"

namespace {

using vesk::GameAction;
using vesk::GameRoomView;
using vesk::tools::HeadlessParty;
using vesk::tools::PartySettings;

GameRoomView& RoomOf(vesk::AppInstance& device) {
  return *device.Client()->GetManager<vesk::ViewManager>().GetView<GameRoomView>();
}

std::unique_ptr<HeadlessParty> MakeParty(const vesk::testing::TempFolder& folder, int devices,
                                         std::ostream& quiet, std::uint32_t seed = 5) {
  PartySettings settings;
  settings.devices = devices;
  settings.bots = devices;
  settings.seed = seed;
  settings.dataDir = folder.path();
  auto party = std::make_unique<HeadlessParty>(settings, quiet, quiet);
  std::string error;
  if (!party->Assemble(error)) {
    std::cerr << "bench_game: " << error << "\n";
    std::exit(1);
  }
  return party;
}

// The owner's "AgoraID" in the recorded game: it picks the first seat.
std::string recordedOwner;

// The moves of one five-player game of bots, in log order.
const std::vector<GameAction>& RecordedGame() {
  static const std::vector<GameAction> moves = [] {
    vesk::testing::TempFolder folder;
    std::ostringstream quiet;
    auto party = MakeParty(folder, 5, quiet);
    std::vector<GameAction> recorded;
    RoomOf(party->Device(0))
        .Session()
        .moveApplied.AddListener([&recorded](const GameAction& move, bool) {
          recorded.push_back(move);
          recorded.back().InProgress = false;
        });
    std::string error;
    if (!party->PlayUntilGames(1, error)) {
      std::cerr << "bench_game: " << error << "\n";
      std::exit(1);
    }
    std::stable_sort(recorded.begin(), recorded.end(),
                     [](const GameAction& a, const GameAction& b) { return a.Id < b.Id; });
    // The first bot created the room.
    recordedOwner = std::to_string(RoomOf(party->Device(0)).Session().userUid);
    return recorded;
  }();
  return moves;
}

void BM_RulesReplayOfAGame(benchmark::State& state) {
  const std::vector<GameAction>& moves = RecordedGame();
  std::size_t applied = 0;
  for (auto _ : state) {
    vesk::GameTable table;
    for (const GameAction& move : moves) {
      const vesk::MoveOutcome outcome = vesk::ApplyMove(table, move, recordedOwner);
      applied += outcome.applied ? 1 : 0;
    }
    benchmark::DoNotOptimize(table);
  }
  if (applied != moves.size() * state.iterations()) {
    state.SkipWithError("a recorded move did not apply");
    return;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(applied));
  state.counters["moves"] = static_cast<double>(moves.size());
}
BENCHMARK(BM_RulesReplayOfAGame);

void BM_ReplayedMove(benchmark::State& state) {
  const std::vector<GameAction>& moves = RecordedGame();
  vesk::testing::TempFolder folder;
  std::ostringstream quiet;
  // A phone alone in its room, seated at none of the game's seats: it replays
  // every move. The game's seed would give it the video uid of the first seat.
  auto watcher = MakeParty(folder, 1, quiet, 6);
  GameRoomView& room = RoomOf(watcher->Device(0));
  // Its room plays, as a room whose moves come in does.
  vesk::AppInstance& device = watcher->Device(0);
  device.Client()
      ->GetManager<vesk::ControllerManager>()
      .GetController<vesk::NetworkController>()
      ->BeginVeskGameFromRoom(room.RoomData.Get()->RoomName, nullptr);
  for (int frame = 0; room.CurrentState() != GameRoomView::State::PLAYING; ++frame) {
    if (frame > 6000) {
      state.SkipWithError("the watcher's room never played");
      return;
    }
    watcher->Frame();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  for (auto _ : state) {
    room.ChangeNavigationState(GameRoomView::State::PLAYING);
    room.Session().gameQueue.assign(moves.begin(), moves.end());
    // A replay takes well under a second of game time per move.
    std::size_t frames = 0;
    for (; !room.Session().gameQueue.empty(); ++frames) {
      if (frames > moves.size() * 600) {
        state.SkipWithError("the replay stopped");
        std::cerr << "stopped with " << room.Session().gameQueue.size() << " moves left, first "
                  << room.Session().gameQueue.front().Action << " " << room.Session().gameQueue.front().Id << " state "
                  << static_cast<int>(room.CurrentState()) << "\n";
        return;
      }
      watcher->Frame();
    }
    state.counters["frames"] = static_cast<double>(frames);
  }
  state.counters["moves"] = static_cast<double>(moves.size());
  state.counters["per_move"] = benchmark::Counter(
      static_cast<double>(moves.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReplayedMove)->Unit(benchmark::kMillisecond);

void BM_HeadlessFivePlayerGame(benchmark::State& state) {
  vesk::testing::TempFolder folder;
  std::ostringstream quiet;
  auto party = MakeParty(folder, 5, quiet);
  int games = 0;
  double gameSeconds = 0;
  double realSeconds = 0;
  for (auto _ : state) {
    const double before = party->GameTime();
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    if (!party->PlayUntilGames(++games, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    realSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gameSeconds += party->GameTime() - before;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["game_s_per_game"] = gameSeconds / games;
  state.counters["faster_than_real_time"] = gameSeconds / realSeconds;
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_HeadlessFivePlayerGame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
