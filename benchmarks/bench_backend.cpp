// The embedded backend under the loads a party puts on it: how long a move
// takes from the writer to every device of a full room, and how many writes
// per second the service sustains with persistence on.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/backend_client.h"
#include "services/backend/service.h"
#include "records/rules/room_rules.h"

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;
using vesk::Task;
using vesk::backend_client::BackendClient;
using vesk::backend_client::ChangeEvent;
using vesk::services::backend::Service;
using vesk::services::backend::ServiceSettings;

// A data folder of its own, emptied before and after.
class BenchFolder {
 public:
  explicit BenchFolder(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / name) {
    std::filesystem::remove_all(path_);
  }
  ~BenchFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

ServiceSettings Settings(const std::filesystem::path& folder) {
  ServiceSettings settings;
  settings.rules = std::make_shared<vesk::RoomRules>();
  settings.dataFolder = folder;
  settings.minimumPasswordHashCost = true;
  settings.log = [](std::string_view) {};
  return settings;
}

// Waits for a set-up step; false (and the benchmark skipped) when it failed.
template <class T>
bool Await(benchmark::State& state, const Task<T>& task) {
  while (!task.IsDone()) std::this_thread::yield();
  if (task.Failed()) state.SkipWithError(task.Error().message.c_str());
  return task.Succeeded();
}

Json Room(const std::string& code, const std::vector<std::string>& players) {
  Json room{{"RoomName", code}, {"RoomOwner", players.front()}, {"RoomState", "waiting"}};
  for (const std::string& uid : players) {
    room["Players"][uid] = {{"Name", "P"}, {"Id", uid}, {"AgoraID", "1234"}, {"Active", true}};
    room["Scores"][uid] = {{"Score", 0}, {"Name", "P"}};
  }
  return room;
}

std::string MoveList(int moves, int variant) {
  Json list = Json::array();
  for (int i = 0; i < moves; ++i) {
    list.push_back({{"Id", i},
                    {"CardId", (i * 7 + variant) % 108},
                    {"Action", "PlayCard"},
                    {"Infos", "seat:" + std::to_string(i % 5)},
                    {"InProgress", false}});
  }
  return list.dump();
}

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()))];
}

// One iteration: a player writes the whole 300-move list, as every move of
// the game does; the time runs until the last of the five devices of the
// room has run its handler. Every device polls its notifications in turn,
// as the frames of the devices of one process do; between rounds the main
// thread gives its core away, as a frame loop waiting for the display does,
// so that on one core the poll does not starve the workers it waits for.
void BM_MoveToFiveDevices(benchmark::State& state) {
  BenchFolder folder("vesk-bench-backend-latency");
  Service service(Settings(folder.Path()));
  std::vector<std::unique_ptr<BackendClient>> devices;
  std::vector<std::string> uids;
  for (int i = 0; i < 5; ++i) {
    devices.push_back(std::make_unique<BackendClient>(service));
    const auto user = devices.back()->CreateUserWithEmailAndPassword(
        "player" + std::to_string(i) + "@example.com", "secret-1");
    if (!Await(state, user)) return;
    uids.push_back(user.Value().uid);
  }
  const std::string code = "12345678";
  const std::string roomPath = "gameRooms/" + code;
  if (!Await(state,
             devices[0]->Root().Child(roomPath).SetRawJsonValue(Room(code, {uids[0]}).dump()))) {
    return;
  }
  for (int i = 1; i < 5; ++i) {
    const Json entry{{"Name", "P"}, {"Id", uids[i]}, {"AgoraID", "1"}, {"Active", false}};
    if (!Await(state, devices[i]
                          ->Root()
                          .Child(roomPath + "/Players/" + uids[i])
                          .SetRawJsonValue(entry.dump()))) {
      return;
    }
  }
  const std::string lists[2] = {MoveList(300, 0), MoveList(300, 1)};
  if (!Await(state, devices[0]->Root().Child(roomPath + "/GameMoves").SetRawJsonValue(lists[1]))) {
    return;
  }

  std::vector<int> seen(devices.size(), 0);
  std::vector<Clock::time_point> arrived(devices.size());
  for (std::size_t i = 0; i < devices.size(); ++i) {
    devices[i]->Root().Child(roomPath).Subscribe([&, i](const ChangeEvent& event) {
      benchmark::DoNotOptimize(event.snapshot->value["GameMoves"].size());
      arrived[i] = Clock::now();
      ++seen[i];
    });
  }

  std::vector<double> latencies;
  int expected = 0;
  // Not the owner: any player of the room makes moves.
  const auto writer = devices[1]->Root().Child(roomPath + "/GameMoves");
  for (auto _ : state) {
    ++expected;
    const Clock::time_point start = Clock::now();
    const Task<> written = writer.SetRawJsonValue(lists[expected % 2]);
    for (bool all = false; !all;) {
      all = true;
      for (std::size_t i = 0; i < devices.size(); ++i) {
        devices[i]->DeliverNotifications();
        all = all && seen[i] == expected;
      }
      if (written.Failed()) {
        state.SkipWithError(written.Error().message.c_str());
        return;
      }
      if (!all) std::this_thread::yield();
    }
    Clock::time_point last = start;
    for (std::size_t i = 0; i < devices.size(); ++i) {
      latencies.push_back(std::chrono::duration<double, std::micro>(arrived[i] - start).count());
      last = std::max(last, arrived[i]);
    }
    state.SetIterationTime(std::chrono::duration<double>(last - start).count());
  }
  state.counters["p50_us"] = Percentile(latencies, 0.5);
  state.counters["p99_us"] = Percentile(latencies, 0.99);
}
BENCHMARK(BM_MoveToFiveDevices)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The service's own part of the above: the move list written (from text)
// and handed to five subscribers, without the devices' workers and frames.
void BM_MoveThroughTheServiceAlone(benchmark::State& state) {
  BenchFolder folder("vesk-bench-backend-service");
  Service service(Settings(folder.Path()));
  const auto session = service.CreateAccount("owner@example.com", "secret-1");
  const std::string token = session.Value().token;
  const std::string code = "12345678";
  service.Write(token, "gameRooms/" + code, Room(code, {session.Value().account.uid}));
  int handed = 0;
  for (int i = 0; i < 5; ++i) {
    service.Subscribe(
        token, "gameRooms/" + code,
        [&handed](const std::shared_ptr<const vesk::services::backend::Change>&) { ++handed; });
  }
  const std::string lists[2] = {MoveList(300, 0), MoveList(300, 1)};
  int written = 0;
  for (auto _ : state) {
    const Task<> done =
        service.WriteJson(token, "gameRooms/" + code + "/GameMoves", lists[++written % 2]);
    benchmark::DoNotOptimize(done);
  }
  if (handed != 5 * written) state.SkipWithError("a subscriber missed a write");
}
BENCHMARK(BM_MoveThroughTheServiceAlone)->Unit(benchmark::kMicrosecond);

// Writes spread round-robin over 1,000 rooms, each a player's entry, with
// the persister on; one iteration is 10,000 writes and the flush of what
// they changed. The whole process is held to one core, so the persister's
// work is paid from the same budget.
void BM_WritesOverAThousandRooms(benchmark::State& state) {
  cpu_set_t previous;
  sched_getaffinity(0, sizeof previous, &previous);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
  {
    BenchFolder folder("vesk-bench-backend-writes");
    Service service(Settings(folder.Path()));
    const auto session = service.CreateAccount("owner@example.com", "secret-1");
    const std::string token = session.Value().token;
    const std::string uid = session.Value().account.uid;
    constexpr int kRooms = 1000;
    std::vector<std::string> entryPaths;
    for (int r = 0; r < kRooms; ++r) {
      const std::string code = std::to_string(10000000 + r);
      service.Write(token, "gameRooms/" + code, Room(code, {uid}));
      entryPaths.push_back("gameRooms/" + code + "/Players/" + uid + "/AgoraID");
    }
    service.Flush();

    constexpr int kWritesPerIteration = 10000;
    long written = 0;
    for (auto _ : state) {
      for (int i = 0; i < kWritesPerIteration; ++i, ++written) {
        const Task<> done =
            service.Write(token, entryPaths[written % kRooms], std::to_string(written));
        if (!done.Succeeded()) {
          state.SkipWithError(done.Error().message.c_str());
          break;
        }
      }
      service.Flush();
    }
    state.SetItemsProcessed(written);
  }
  sched_setaffinity(0, sizeof previous, &previous);
}
BENCHMARK(BM_WritesOverAThousandRooms)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
