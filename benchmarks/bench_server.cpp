// vesk-server under the load of many parties, on loopback: how long a move
// takes from its writer to the five devices of its room while a thousand
// rooms are connected, how many moves a second one server acknowledges over
// those rooms, what an idle connection costs the server program, and how
// many bytes a move costs each subscriber on the wire.
//
// --idle_connections=N: how many connections BM_IdleConnections opens
// (default 1,000; docs/PERFORMANCE.md gives 10,000).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "benchmarks/server_load_client.h"
#include "benchmarks/server_load_program.h"
#include "benchmarks/server_load_rooms.h"
#include "server/server.h"
#include "services/redis_store/redis_store.h"
#include "tests/server/test_client.h"
#include "tests/services/backend/temp_folder.h"
#include "tests/support/open_rules.h"
#include "tests/support/redis_process.h"

namespace {

using Json = nlohmann::ordered_json;
using vesk::bench::Clock;
using vesk::bench::Countdown;
using vesk::bench::Hear;
using vesk::bench::kClientThreads;
using vesk::bench::kLongGame;
using vesk::bench::kRooms;
using vesk::bench::kSetupTimeout;
using vesk::bench::LoadClient;
using vesk::bench::Move;
using vesk::bench::Observer;
using vesk::bench::Received;
using vesk::bench::Rooms;
using vesk::bench::Write;

// The games the rooms play (ArgName "game_moves"): one of five bots
// (docs/PERFORMANCE.md, bench_game), and kLongGame.
constexpr int kBotsGame = 55;
constexpr std::chrono::seconds kRunTimeout{60};

std::size_t idleConnections = 1000;

double Micros(Clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

// CPU time of the whole process so far (every thread, the load client's
// included): under a machine's changing load it varies less than the time
// a run takes.
Clock::duration ProcessCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto micros = [](const timeval& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
  };
  return std::chrono::duration_cast<Clock::duration>(micros(usage.ru_utime) +
                                                     micros(usage.ru_stime));
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()))];
}

// The server in this process on 127.0.0.1 (a free port): open rules, a
// temporary database committing as vesk-server does (no gathering delay),
// passwords hashed cheaply, no log, and no cap on connections per address
// (every device here comes from 127.0.0.1).
class LoopbackServer {
 public:
  // shared: a node of the backend that store holds, instead of the file.
  explicit LoopbackServer(std::shared_ptr<vesk::services::backend::SharedStore> shared = nullptr) {
    vesk::server::ServerSettings settings;
    settings.port = 0;
    settings.backend.sharedStore = std::move(shared);
    settings.backend.rules = std::make_shared<vesk::testing::OpenRules>();
    settings.backend.dataFolder = folder_.Path() / "data";
    settings.backend.minimumPasswordHashCost = true;
    settings.backend.persistDelay = std::chrono::milliseconds(0);  // as vesk-server runs
    settings.limits.connectionsPerAddress = std::numeric_limits<std::size_t>::max();
    settings.log = [](std::string_view) {};
    server_ = std::make_unique<vesk::server::Server>(std::move(settings));
    if (!server_->Start(error_) && error_.empty()) error_ = "the server did not start";
  }

  std::uint16_t Port() const { return server_->Port(); }
  const std::string& Error() const { return error_; }

 private:
  vesk::testing::TempFolder folder_;
  std::unique_ptr<vesk::server::Server> server_;
  std::string error_;
};

// Made by the first benchmark that needs them and shared by the others;
// main ends them, and so does BM_IdleConnections.
std::unique_ptr<LoopbackServer> sharedServer;
std::unique_ptr<Rooms> sharedRooms;

LoopbackServer* Server(benchmark::State& state) {
  if (!sharedServer) sharedServer = std::make_unique<LoopbackServer>();
  if (!sharedServer->Error().empty()) {
    state.SkipWithError(sharedServer->Error().c_str());
    return nullptr;
  }
  return sharedServer.get();
}

Rooms* SharedRooms(benchmark::State& state) {
  LoopbackServer* server = Server(state);
  if (!server) return nullptr;
  if (!sharedRooms) sharedRooms = std::make_unique<Rooms>(server->Port());
  if (const std::string problem = sharedRooms->Problem(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return nullptr;
  }
  return sharedRooms.get();
}

// The vesk-server program holding idleConnections connections that said
// their hello and do nothing more but answer its pings, with heartbeats
// every 200 ms: the connections still open after a hold of five heartbeats
// (three without a word close one), and the growth of the program's
// resident memory from before the first connection, per connection.
void BM_IdleConnections(benchmark::State& state) {
  // The sockets of the rooms and of these connections would not fit under
  // one file limit together.
  sharedRooms.reset();
  sharedServer.reset();
  constexpr std::chrono::milliseconds kHeartbeat{200};
  constexpr std::chrono::milliseconds kHold = 5 * kHeartbeat;
  vesk::testing::TempFolder folder;
  vesk::bench::ServerProgram program(
      VESK_SERVER_PROGRAM,
      {"--data-dir", (folder.Path() / "data").string(), "--listen", "127.0.0.1:0", "--heartbeat-ms",
       std::to_string(kHeartbeat.count()), "--max-connections-per-address",
       std::to_string(idleConnections)},
      folder.Path());
  const std::uint16_t port = program.WaitForPort(std::chrono::seconds(10));
  if (port == 0) {
    state.SkipWithError(("vesk-server did not start: " + program.Errors()).c_str());
    return;
  }
  const std::size_t before = program.ResidentBytes();
  std::size_t after = 0;
  std::size_t held = 0;
  double openSeconds = 0;
  for (auto _ : state) {
    LoadClient client(port, idleConnections, {.threads = kClientThreads},
                      [](std::size_t, std::string_view, Clock::time_point) {});
    const Clock::time_point start = Clock::now();
    if (!client.Open(kSetupTimeout)) {
      state.SkipWithError(("only " + std::to_string(client.OpenCount()) + " connections of " +
                           std::to_string(idleConnections) + " were welcomed")
                              .c_str());
      break;
    }
    openSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::this_thread::sleep_for(kHold);
    after = program.ResidentBytes();
    held = client.OpenCount();
    client.CloseAll(std::chrono::seconds(10));
  }
  if (held == 0) {
    if (!state.error_occurred()) state.SkipWithError("no connection was held");
    return;
  }
  state.counters["connections"] = static_cast<double>(held);
  state.counters["opened_per_s"] = static_cast<double>(idleConnections) / openSeconds;
  state.counters["rss_before_kib"] = static_cast<double>(before) / 1024;
  state.counters["rss_after_kib"] = static_cast<double>(after) / 1024;
  state.counters["bytes_per_connection"] =
      (static_cast<double>(after) - static_cast<double>(before)) / static_cast<double>(held);
}
BENCHMARK(BM_IdleConnections)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Latencies, in microseconds, from any of the client's threads.
class Latencies {
 public:
  void Add(double us) {
    std::lock_guard lock(mutex_);
    values_.push_back(us);
  }
  double Percentile(double fraction) const {
    std::lock_guard lock(mutex_);
    return ::Percentile(values_, fraction);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<double> values_;
};

// Ends a benchmark's use of the rooms: waits for the writes still under
// way and checks that each was answered well and the devices saw nothing
// amiss.
bool Finish(benchmark::State& state, Rooms& rooms, std::size_t refused) {
  const bool quiet = rooms.Quiet(kRunTimeout);
  rooms.Watch(nullptr);
  if (!quiet) {
    state.SkipWithError("writes were still unanswered or unheard after a minute");
  } else if (refused > 0) {
    state.SkipWithError((std::to_string(refused) + " writes were refused").c_str());
  } else if (const std::string problem = rooms.Problem(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
  } else {
    return true;
  }
  return false;
}

// One move at a time: a room's writer writes its next move, and the
// iteration's time runs from sending the write until the last of the
// room's five devices (the writer among them) has read its notification.
// The rooms take turns; a write's answer, which waits for the database
// file, is not waited for, so the next room's write goes out meanwhile.
class MoveByMove final : public Observer {
 public:
  void Expect() { heard_.Add(); }
  bool WaitUntilHeard() { return heard_.WaitForZero(kRunTimeout); }
  double LastSeconds() const { return last_.load() / 1e6; }

  void Heard(std::size_t, const Write& write, Clock::time_point at) override {
    if (!write.move) return;
    const double us = Micros(at - write.sent);
    notified.Add(us);
    last_.store(us);
    heard_.Done();
  }
  void Answered(std::size_t, const Write& write, Clock::time_point at, bool ok) override {
    if (!ok) ++refused;
    if (write.move) answered.Add(Micros(at - write.sent));
  }

  Latencies notified;
  Latencies answered;
  std::atomic<std::size_t> refused{0};

 private:
  Countdown heard_;
  std::atomic<double> last_{0};
};

void BM_MoveToFiveSubscribers(benchmark::State& state) {
  Rooms* rooms = SharedRooms(state);
  if (!rooms) return;
  static std::size_t nextRoom = 0;
  MoveByMove run;
  rooms->Watch(&run);
  if (!rooms->NewGames(static_cast<int>(state.range(0)))) {
    rooms->Watch(nullptr);
    state.SkipWithError("the rooms' logs were not written within two minutes");
    return;
  }
  for (auto _ : state) {
    run.Expect();
    rooms->Play(nextRoom);
    nextRoom = (nextRoom + 1) % kRooms;
    if (!run.WaitUntilHeard()) {
      state.SkipWithError("a move was not heard in a minute");
      break;
    }
    state.SetIterationTime(run.LastSeconds());
  }
  if (!Finish(state, *rooms, run.refused)) return;
  state.counters["rooms"] = kRooms;
  state.counters["p50_us"] = run.notified.Percentile(0.5);
  state.counters["p99_us"] = run.notified.Percentile(0.99);
  state.counters["answer_p50_us"] = run.answered.Percentile(0.5);
  state.counters["answer_p99_us"] = run.answered.Percentile(0.99);
}
BENCHMARK(BM_MoveToFiveSubscribers)
    ->ArgName("game_moves")
    ->Arg(kBotsGame)
    ->Arg(kLongGame)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Every room at once: each writer writes its next move as soon as its
// previous one is answered (so once the database file holds it), until it
// has written kMovesPerIteration; the iteration ends when every move is
// answered and heard by every device.
class AllRoomsAtOnce final : public Observer {
 public:
  static constexpr int kMovesPerIteration = 5;

  explicit AllRoomsAtOnce(Rooms& rooms) : rooms_(rooms), left_(kRooms) {}

  bool Run() {
    std::fill(left_.begin(), left_.end(), kMovesPerIteration);
    roomsLeft_.Add(kRooms);
    for (std::size_t r = 0; r < kRooms; ++r) rooms_.Play(r);
    return roomsLeft_.WaitForZero(kRunTimeout) && rooms_.Quiet(kRunTimeout);
  }

  void Heard(std::size_t, const Write& write, Clock::time_point at) override {
    if (write.move) notified.Add(Micros(at - write.sent));
  }
  void Answered(std::size_t room, const Write& write, Clock::time_point at, bool ok) override {
    if (!ok) ++refused;
    if (!write.move) return;
    answered.Add(Micros(at - write.sent));
    ++moves;
    if (--left_[room] > 0) {
      rooms_.Play(room);
    } else {
      roomsLeft_.Done();
    }
  }

  Latencies notified;
  Latencies answered;
  std::atomic<std::size_t> refused{0};
  std::atomic<std::size_t> moves{0};

 private:
  Rooms& rooms_;
  // Each room's, on its thread.
  std::vector<int> left_;
  Countdown roomsLeft_;
};

void BM_MovesPerSecond(benchmark::State& state) {
  Rooms* rooms = SharedRooms(state);
  if (!rooms) return;
  AllRoomsAtOnce run(*rooms);
  rooms->Watch(&run);
  if (!rooms->NewGames(static_cast<int>(state.range(0)))) {
    rooms->Watch(nullptr);
    state.SkipWithError("the rooms' logs were not written within two minutes");
    return;
  }
  Clock::duration took{};
  const Clock::duration cpuBefore = ProcessCpu();
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (!run.Run()) {
      state.SkipWithError("moves were not answered and heard within a minute");
      break;
    }
    took += Clock::now() - start;
  }
  const Clock::duration cpu = ProcessCpu() - cpuBefore;
  if (!Finish(state, *rooms, run.refused)) return;
  state.SetItemsProcessed(static_cast<std::int64_t>(run.moves.load()));
  state.counters["rooms"] = kRooms;
  state.counters["moves_per_s"] =
      static_cast<double>(run.moves.load()) / std::chrono::duration<double>(took).count();
  state.counters["cpu_us_per_move"] = Micros(cpu) / static_cast<double>(run.moves.load());
  state.counters["answer_p50_us"] = run.answered.Percentile(0.5);
  state.counters["answer_p99_us"] = run.answered.Percentile(0.99);
  state.counters["notify_p50_us"] = run.notified.Percentile(0.5);
  state.counters["notify_p99_us"] = run.notified.Percentile(0.99);
}
BENCHMARK(BM_MovesPerSecond)
    ->ArgName("game_moves")
    ->Arg(kBotsGame)
    ->Arg(kLongGame)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Nodes of one backend in this process, on a Redis of the benchmark's own
// (AOF written every second, as vesk-server sets it by default).
class RedisNodes {
 public:
  explicit RedisNodes(int nodes) : redis_(folder_.Path() / "redis") {
    if (!redis_.StartError().empty()) {
      error_ = redis_.StartError();
      return;
    }
    for (int n = 0; n < nodes; ++n) {
      vesk::services::redis_store::RedisStoreSettings store;
      store.address = *vesk::services::redis_store::ParseRedisAddress(redis_.Url(), error_);
      store.log = [](std::string_view) {};
      nodes_.push_back(std::make_unique<LoopbackServer>(
          std::make_shared<vesk::services::redis_store::RedisStore>(std::move(store))));
      if (!nodes_.back()->Error().empty()) error_ = nodes_.back()->Error();
    }
  }
  const std::string& Error() const { return error_; }
  std::vector<std::uint16_t> Ports() const {
    std::vector<std::uint16_t> ports;
    for (const auto& node : nodes_) ports.push_back(node->Port());
    return ports;
  }

 private:
  vesk::testing::TempFolder folder_;
  vesk::testing::RedisProcess redis_;
  std::vector<std::unique_ptr<LoopbackServer>> nodes_;
  std::string error_;
};

// 1, 2 and 4 nodes on one Redis, the devices of each room spread over them
// (device c on node c % nodes, so most notifications cross from the
// writer's node to another), or with rooms_on_one_node every device of room
// r on node r % nodes (nothing crosses; each node does only its rooms'
// work): first kSingleMoves moves one at a time, as BM_MoveToFiveSubscribers
// plays them (their write->notification times); then every room at once, as
// BM_MovesPerSecond plays them.
void BM_NodesOnOneRedis(benchmark::State& state) {
  constexpr int kSingleMoves = 2000;
  constexpr int kAllAtOnceRounds = 4;
  // The single server's sockets are not needed meanwhile.
  sharedRooms.reset();
  sharedServer.reset();
  RedisNodes nodes(static_cast<int>(state.range(0)));
  if (!nodes.Error().empty()) {
    state.SkipWithError(nodes.Error().c_str());
    return;
  }
  Rooms rooms(nodes.Ports(), state.range(1) != 0);
  if (const std::string problem = rooms.Problem(); !problem.empty()) {
    state.SkipWithError(problem.c_str());
    return;
  }
  MoveByMove single;
  AllRoomsAtOnce all(rooms);
  Clock::duration took{};
  for (auto _ : state) {
    rooms.Watch(&single);
    if (!rooms.NewGames(kBotsGame)) {
      rooms.Watch(nullptr);
      state.SkipWithError("the rooms' logs were not written within two minutes");
      return;
    }
    for (int m = 0; m < kSingleMoves; ++m) {
      single.Expect();
      rooms.Play(static_cast<std::size_t>(m) % kRooms);
      if (!single.WaitUntilHeard()) {
        state.SkipWithError("a move was not heard in a minute");
        return;
      }
    }
    if (!Finish(state, rooms, single.refused)) return;
    rooms.Watch(&all);
    for (int round = 0; round < kAllAtOnceRounds; ++round) {
      const Clock::time_point start = Clock::now();
      if (!all.Run()) {
        state.SkipWithError("moves were not answered and heard within a minute");
        return;
      }
      took += Clock::now() - start;
    }
    if (!Finish(state, rooms, all.refused)) return;
  }
  state.counters["nodes"] = static_cast<double>(state.range(0));
  state.counters["rooms_on_one_node"] = static_cast<double>(state.range(1));
  state.counters["rooms"] = kRooms;
  state.counters["p50_us"] = single.notified.Percentile(0.5);
  state.counters["p99_us"] = single.notified.Percentile(0.99);
  state.counters["answer_p99_us"] = single.answered.Percentile(0.99);
  state.counters["moves_per_s"] =
      static_cast<double>(all.moves.load()) / std::chrono::duration<double>(took).count();
  state.counters["load_notify_p99_us"] = all.notified.Percentile(0.99);
}
BENCHMARK(BM_NodesOnOneRedis)
    ->ArgNames({"nodes", "rooms_on_one_node"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({4, 0})
    ->Args({2, 1})
    ->Args({4, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A WebSocket frame's size for a text the server sends: its header (no
// mask from a server, no extension) and the text.
std::size_t FrameBytes(std::size_t payload) {
  return payload + (payload < 126 ? 2 : payload <= 0xffff ? 4 : 10);
}

// One room's log of kLongGame + 1 moves, each written by one device once
// the one before is answered, while another device is subscribed to the
// room: the frame that carries a move's notification, against the move's
// own JSON text, at move 10 and at move 300 of the log.
void BM_NotificationBytes(benchmark::State& state) {
  using vesk::testing::TestClient;
  LoopbackServer* server = Server(state);
  if (!server) return;
  static int runs = 0;
  const std::string name = "wire" + std::to_string(runs++);
  const std::string room = "rooms/" + name;
  std::unique_ptr<TestClient> writer = TestClient::Connect(server->Port());
  std::unique_ptr<TestClient> subscriber = TestClient::Connect(server->Port());
  if (!writer || !subscriber) {
    state.SkipWithError("cannot connect");
    return;
  }
  for (TestClient* device : {writer.get(), subscriber.get()}) {
    device->Hello();
    const std::string email =
        name + (device == writer.get() ? "-writer" : "-subscriber") + "@example.com";
    const Json account =
        device->Ask({{"op", "createAccount"}, {"email", email}, {"password", "secret-1"}});
    if (account.value("ok", false) != true) {
      state.SkipWithError(("createAccount: " + account.dump()).c_str());
      return;
    }
  }
  const Json subscribed = subscriber->Ask({{"op", "subscribe"}, {"path", room}});
  if (subscribed.value("ok", false) != true) {
    state.SkipWithError(("subscribe: " + subscribed.dump()).c_str());
    return;
  }
  constexpr int kMoves = kLongGame + 1;
  std::vector<std::size_t> frame(kMoves);
  std::vector<std::size_t> json(kMoves);
  for (auto _ : state) {
    for (int n = 0; n < kMoves; ++n) {
      json[n] = Move(n).dump().size();
      const Json answer = writer->Ask({{"op", "write"},
                                       {"path", room + "/GameMoves/" + std::to_string(n)},
                                       {"value", Move(n)}});
      if (answer.value("ok", false) != true) {
        state.SkipWithError(("write: " + answer.dump()).c_str());
        return;
      }
      const std::optional<std::string> text = subscriber->NextText();
      const std::string path = "\"GameMoves/" + std::to_string(n) + "\"";
      if (!text || Hear(*text).kind != Received::Kind::kNotification ||
          text->find(path) == std::string::npos) {
        state.SkipWithError(("no notification of move " + std::to_string(n)).c_str());
        return;
      }
      frame[n] = FrameBytes(text->size());
    }
  }
  for (const int n : {10, 300}) {
    const std::string at = "_at_" + std::to_string(n);
    state.counters["frame_bytes" + at] = static_cast<double>(frame[n]);
    state.counters["move_json_bytes" + at] = static_cast<double>(json[n]);
    state.counters["frame_per_json" + at] =
        static_cast<double>(frame[n]) / static_cast<double>(json[n]);
  }
}
BENCHMARK(BM_NotificationBytes)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The in-process server and the load client each hold thousands of
// sockets; the vesk-server program inherits the limit too.
void RaiseFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
  // This program's own flag, out of Google Benchmark's way.
  std::vector<char*> args;
  const std::string_view idleFlag = "--idle_connections=";
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(idleFlag)) {
      idleConnections = std::stoul(std::string(arg.substr(idleFlag.size())));
      continue;
    }
    args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  RaiseFileLimit();
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  sharedRooms.reset();
  sharedServer.reset();
  return 0;
}
