// The embedded backend under the loads a party puts on it: how long a move
// takes from the writer to every device of a full room, and how many writes
// per second the service sustains with persistence on.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "game/apply_move.h"
#include "game/start_game.h"
#include "platform/backend/backend_client.h"
#include "records/rules/room_rules.h"
#include "services/backend/json_tree.h"
#include "services/backend/service.h"
#include "services/backend/stored_form.h"
#include "tests/support/legal_moves.h"
#include "tests/support/open_rules.h"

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

// Holds the whole process to the core it runs on, so that the service's
// threads (the persister's) are paid from the same budget as its writers.
class OnOneCore {
 public:
  OnOneCore() {
    sched_getaffinity(0, sizeof previous_, &previous_);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
  }
  ~OnOneCore() { sched_setaffinity(0, sizeof previous_, &previous_); }
  OnOneCore(const OnOneCore&) = delete;
  OnOneCore& operator=(const OnOneCore&) = delete;

 private:
  cpu_set_t previous_;
};

ServiceSettings Settings(const std::filesystem::path& folder, bool referee = true) {
  ServiceSettings settings;
  settings.rules = std::make_shared<vesk::RoomRules>(vesk::RoomRulesSettings{.referee = referee});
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

// One write of a player of the room, as the app makes it.
struct Step {
  int player;
  std::string path;  // below gameRooms/{code}; empty: the room itself
  Json value;        // null removes
};

// Players 0..n-1 in one room (player 0 owns it, player i has video uid
// 1001 + i) playing refereed games one after another: each move is the next
// one a plain player makes, written as one child by the player whose turn it
// is; a won game is reset by its winner and the next one dealt by the owner.
class GameLoop {
 public:
  GameLoop(std::string code, std::vector<std::string> accounts)
      : code_(std::move(code)), accounts_(std::move(accounts)) {}

  const std::string& Code() const { return code_; }
  std::string Path(const Step& step) const {
    return "gameRooms/" + code_ + (step.path.empty() ? "" : "/" + step.path);
  }

  // Created by the owner, joined by the others, each with its video uid.
  std::vector<Step> Setup() const {
    const std::string& owner = accounts_.front();
    std::vector<Step> steps{{0, "",
                             Json{{"RoomName", code_},
                                  {"Players", {{owner, Entry(0, false, "none")}}},
                                  {"RoomOwner", owner},
                                  {"RoomState", "waiting"},
                                  {"Scores", {{owner, {{"Score", 0}, {"Name", "P"}}}}},
                                  {"GamesPlayed", 0}}}};
    for (std::size_t i = 1; i < accounts_.size(); ++i) {
      steps.push_back(
          {static_cast<int>(i), "Scores/" + accounts_[i], {{"Score", 0}, {"Name", "P"}}});
      steps.push_back({static_cast<int>(i), "Players/" + accounts_[i], Entry(i, false, "none")});
    }
    for (std::size_t i = 0; i < accounts_.size(); ++i) {
      steps.push_back({static_cast<int>(i), "Players/" + accounts_[i], Entry(i, false)});
    }
    return steps;
  }
  // The owner's start: everybody active, playing, the first move.
  std::vector<Step> Deal() {
    vesk::StartGameInfos infos;
    for (std::size_t i = 0; i < accounts_.size(); ++i) infos.seats.push_back(Uid(i));
    infos.deck = vesk::ShuffleDeck(
        [this](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); });
    table_ = vesk::GameTable();
    next_ = 0;
    std::vector<Step> steps{{0, "Players", Players(true)}, {0, "RoomState", "playing"}};
    steps.push_back(
        MoveStep(vesk::GameAction(0, 0, "StartGame", vesk::BuildStartGameInfos(infos))));
    return steps;
  }
  // The next move of the game, on the benchmark's own table too.
  Step Move() { return MoveStep(vesk::testing::NextLegalMove(table_, next_)); }
  bool Won() const { return table_.playerThatHasWonGameIndex != vesk::kNoSeat; }
  // The winner's reset.
  std::vector<Step> Reset() const {
    const int winner =
        static_cast<int>(table_.usersOrder[table_.playerThatHasWonGameIndex].AgoraId - 1001);
    return {{winner, "Players", Players(false)},
            {winner, "RoomState", "waiting"},
            {winner, "GameMoves", Json()}};
  }

 private:
  static std::uint32_t Uid(std::size_t player) { return 1001 + static_cast<std::uint32_t>(player); }
  Json Entry(std::size_t player, bool active, std::string agoraId = "") const {
    if (agoraId.empty()) agoraId = std::to_string(Uid(player));
    return {{"Name", "P"}, {"Id", accounts_[player]}, {"AgoraID", agoraId}, {"Active", active}};
  }
  Json Players(bool active) const {
    Json players;
    for (std::size_t i = 0; i < accounts_.size(); ++i) players[accounts_[i]] = Entry(i, active);
    return players;
  }
  // Seats are in player order, so the seat whose turn it is is its player.
  Step MoveStep(const vesk::GameAction& move) {
    const int player = move.Action == "StartGame" ? 0 : table_.currentTurnIndex;
    vesk::ApplyMove(table_, move, std::to_string(Uid(0)));
    return {player,
            "GameMoves/" + std::to_string(next_++),
            {{"Id", move.Id},
             {"CardId", move.CardId},
             {"Action", move.Action},
             {"Infos", move.Infos},
             {"InProgress", false}}};
  }

  std::string code_;
  std::vector<std::string> accounts_;
  std::mt19937 random_{7};
  vesk::GameTable table_;
  std::int32_t next_ = 0;
};

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()))];
}

std::vector<std::string> SplitPath(const std::string& text) {
  std::vector<std::string> keys;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t slash = std::min(text.find('/', from), text.size());
    keys.push_back(text.substr(from, slash - from));
    from = slash + 1;
  }
  return keys;
}

// One iteration: the player whose turn it is writes the next move of a
// refereed five-player game as one child of the log, as the app does; the
// time runs until the last of the five devices of the room has run its
// handler (the room as it stood after the move). A won game is reset and
// the next dealt between iterations. Every device polls its notifications
// in turn, as the frames of the devices of one process do; between rounds
// the main thread gives its core away, as a frame loop waiting for the
// display does, so that on one core the poll does not starve the workers it
// waits for. Argument: the referee off (0) or on (1).
void BM_MoveToFiveDevices(benchmark::State& state) {
  BenchFolder folder("vesk-bench-backend-latency");
  Service service(Settings(folder.Path(), state.range(0) != 0));
  std::vector<std::unique_ptr<BackendClient>> devices;
  std::vector<std::string> uids;
  for (int i = 0; i < 5; ++i) {
    devices.push_back(std::make_unique<BackendClient>(service));
    const auto user = devices.back()->CreateUserWithEmailAndPassword(
        "player" + std::to_string(i) + "@example.com", "secret-1");
    if (!Await(state, user)) return;
    uids.push_back(user.Value().uid);
  }
  GameLoop game("12345678", uids);
  auto write = [&](const Step& step) {
    const auto reference = devices[step.player]->Root().Child(game.Path(step));
    return step.value.is_null() ? reference.RemoveValue()
                                : reference.SetRawJsonValue(step.value.dump());
  };
  for (const Step& step : game.Setup()) {
    if (!Await(state, write(step))) return;
  }
  for (const Step& step : game.Deal()) {
    if (!Await(state, write(step))) return;
  }

  std::vector<int> seen(devices.size(), 0);
  std::vector<Clock::time_point> arrived(devices.size());
  std::string refused;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    devices[i]
        ->Root()
        .Child("gameRooms/" + game.Code())
        .Subscribe([&, i](const ChangeEvent& event) {
          if (!event.snapshot) {
            refused = event.error.value_or("the subscription was refused");
            return;
          }
          // The room between games has no log (and a const value has no
          // operator[] for a missing key).
          const auto& room = event.snapshot->value;
          benchmark::DoNotOptimize(room.contains("GameMoves") ? room["GameMoves"].size() : 0);
          arrived[i] = Clock::now();
          ++seen[i];
        });
  }
  int expected = 0;
  // Polls every device until each has run its handler `expected` times.
  auto deliver = [&](const Task<>& written) {
    for (bool all = false; !all;) {
      all = true;
      for (std::size_t i = 0; i < devices.size(); ++i) {
        devices[i]->DeliverNotifications();
        all = all && seen[i] == expected;
      }
      if (written.Failed() || !refused.empty()) {
        state.SkipWithError(refused.empty() ? written.Error().message.c_str() : refused.c_str());
        return false;
      }
      if (!all) std::this_thread::yield();
    }
    return true;
  };

  std::vector<double> latencies;
  for (auto _ : state) {
    if (game.Won()) {
      std::vector<Step> steps = game.Reset();
      for (Step& step : game.Deal()) steps.push_back(std::move(step));
      for (const Step& step : steps) {
        ++expected;
        if (!deliver(write(step))) return;
      }
    }
    const Step move = game.Move();
    ++expected;
    const Clock::time_point start = Clock::now();
    if (!deliver(write(move))) return;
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
BENCHMARK(BM_MoveToFiveDevices)
    ->ArgName("referee")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The service's own part of the above: the move written (from text) and
// handed to five subscribers, without the devices' workers and frames.
void BM_MoveThroughTheServiceAlone(benchmark::State& state) {
  BenchFolder folder("vesk-bench-backend-service");
  Service service(Settings(folder.Path(), state.range(0) != 0));
  std::vector<vesk::services::backend::Session> sessions;
  std::vector<std::string> uids;
  for (int i = 0; i < 5; ++i) {
    sessions.push_back(
        service.CreateAccount("player" + std::to_string(i) + "@example.com", "secret-1").Value());
    uids.push_back(sessions.back().account.uid);
  }
  GameLoop game("12345678", uids);
  auto write = [&](const Step& step) {
    return service.WriteJson(sessions[step.player].token, game.Path(step),
                             step.value.is_null() ? "null" : step.value.dump());
  };
  auto writeAll = [&](const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      if (const Task<> done = write(step); done.Failed()) {
        state.SkipWithError(done.Error().message.c_str());
        return false;
      }
    }
    return true;
  };
  if (!writeAll(game.Setup()) || !writeAll(game.Deal())) return;
  int handed = 0;
  for (int i = 0; i < 5; ++i) {
    service.Subscribe(
        sessions[0].token, "gameRooms/" + game.Code(),
        [&handed](const std::shared_ptr<const vesk::services::backend::Change>&) { ++handed; });
  }
  int written = 0;
  for (auto _ : state) {
    if (game.Won()) {
      std::vector<Step> steps = game.Reset();
      for (Step& step : game.Deal()) steps.push_back(std::move(step));
      if (!writeAll(steps)) return;
      written += static_cast<int>(steps.size());
    }
    const Step move = game.Move();
    const std::string path = game.Path(move);
    const std::string text = move.value.dump();
    const Clock::time_point start = Clock::now();
    const Task<> done = service.WriteJson(sessions[move.player].token, path, text);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (done.Failed()) {
      state.SkipWithError(done.Error().message.c_str());
      return;
    }
    ++written;
  }
  if (handed != 5 * written) state.SkipWithError("a subscriber missed a write");
}
BENCHMARK(BM_MoveThroughTheServiceAlone)
    ->ArgName("referee")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The rules alone, on a tree of their own without a service: the time of
// the rules' check of a write and of their note once it is stored.
class RulesOnATree {
 public:
  explicit RulesOnATree(bool referee) : rules_(vesk::RoomRulesSettings{.referee = referee}) {}

  // The rules' time for the write, or a negative time when they refused it.
  double Write(const std::string& uid, const std::string& pathText, const Json& value) {
    const std::vector<std::string> path = SplitPath(pathText);
    std::string error;
    std::optional<vesk::services::backend::StoredValue> stored =
        vesk::services::backend::ToStored(value, path, {}, error);
    const vesk::services::backend::Access access{uid, path, std::chrono::system_clock::now()};
    const Clock::time_point checking = Clock::now();
    const std::optional<std::string> refused = rules_.CheckWrite(tree_, access, stored->value);
    const Clock::time_point checked = Clock::now();
    if (refused) {
      refusal_ = *refused;
      return -std::chrono::duration<double>(checked - checking).count();
    }
    tree_.Set(path, std::move(stored->value));
    const Clock::time_point noting = Clock::now();
    rules_.Written(tree_, access);
    return std::chrono::duration<double>(checked - checking + (Clock::now() - noting)).count();
  }
  const std::string& Refusal() const { return refusal_; }

 private:
  vesk::services::backend::JsonTree tree_;
  vesk::RoomRules rules_;
  std::string refusal_;
};

std::vector<std::string> Accounts(int count) {
  std::vector<std::string> uids;
  for (int i = 0; i < count; ++i)
    uids.push_back("account" + std::to_string(i) + "xxxxxxxxxxxxxxxxxx");
  return uids;
}

// The referee's cost per move: the rules' check and note of every move of
// refereed five-player games, one after another (the start's parsing and
// deal included); with the referee off, the same moves checked for their
// shape and a free Id only. The winner's reset and the next deal between
// games are not counted.
void BM_RulesPerMove(benchmark::State& state) {
  const std::vector<std::string> uids = Accounts(5);
  GameLoop game("12345678", uids);
  RulesOnATree rules(state.range(0) != 0);
  auto write = [&](const Step& step) {
    const double seconds = rules.Write(uids[step.player], game.Path(step), step.value);
    if (seconds < 0) state.SkipWithError(rules.Refusal().c_str());
    return seconds;
  };
  for (const Step& step : game.Setup()) write(step);
  double start = 0;
  for (const Step& step : game.Deal()) start = write(step);
  for (auto _ : state) {
    double seconds = start;
    start = 0;
    if (game.Won()) {
      for (const Step& step : game.Reset()) write(step);
      for (const Step& step : game.Deal()) seconds = write(step);
    } else {
      seconds = write(game.Move());
    }
    state.SetIterationTime(std::max(seconds, 0.0));
  }
}
BENCHMARK(BM_RulesPerMove)
    ->ArgName("referee")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);

// The rules' cost per write of a record: a player publishing its video uid
// (0), as every player does once a room, and a hostile write the rules
// refuse (1), an outsider's score in a room that is playing.
void BM_RulesPerWrite(benchmark::State& state) {
  const std::vector<std::string> uids = Accounts(6);
  GameLoop game("12345678", {uids.begin(), uids.begin() + 5});
  RulesOnATree rules(true);
  for (const Step& step : game.Setup()) rules.Write(uids[step.player], game.Path(step), step.value);
  for (const Step& step : game.Deal()) rules.Write(uids[step.player], game.Path(step), step.value);
  const std::string own = "gameRooms/12345678/Players/" + uids[1];
  const std::string hostile = "gameRooms/12345678/Scores/" + uids[5];
  const Json score{{"Score", 0}, {"Name", "x"}};
  std::uint32_t uid = 5000;
  for (auto _ : state) {
    double seconds;
    if (state.range(0) == 0) {
      seconds = rules.Write(uids[1], own,
                            Json{{"Name", "P"},
                                 {"Id", uids[1]},
                                 {"AgoraID", std::to_string(++uid)},
                                 {"Active", true}});
      if (seconds < 0) state.SkipWithError(rules.Refusal().c_str());
    } else {
      seconds = -rules.Write(uids[5], hostile, score);
      if (seconds < 0) state.SkipWithError("the hostile write passed");
    }
    state.SetIterationTime(std::max(seconds, 0.0));
  }
}
BENCHMARK(BM_RulesPerWrite)
    ->ArgName("hostile")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);

// Writes spread round-robin over 1,000 rooms, each a player publishing its
// video uid, with the persister on; one iteration is 10,000 writes and the
// flush of what they changed. The whole process is held to one core, so the
// persister's work is paid from the same budget.
void BM_WritesOverAThousandRooms(benchmark::State& state) {
  const OnOneCore pinned;
  {
    BenchFolder folder("vesk-bench-backend-writes");
    Service service(Settings(folder.Path()));
    const auto session = service.CreateAccount("owner@example.com", "secret-1");
    const std::string token = session.Value().token;
    const std::string uid = session.Value().account.uid;
    constexpr int kRooms = 1000;
    std::vector<std::string> entryPaths;
    for (int r = 0; r < kRooms; ++r) {
      const GameLoop room(std::to_string(10000000 + r), {uid});
      service.Write(token, room.Path(room.Setup().front()), room.Setup().front().value);
      entryPaths.push_back(room.Path(room.Setup().front()) + "/Players/" + uid);
    }
    service.Flush();

    constexpr int kWritesPerIteration = 10000;
    long written = 0;
    for (auto _ : state) {
      for (int i = 0; i < kWritesPerIteration; ++i, ++written) {
        const Task<> done = service.Write(token, entryPaths[written % kRooms],
                                          Json{{"Name", "P"},
                                               {"Id", uid},
                                               {"AgoraID", std::to_string(written + 1)},
                                               {"Active", false}});
        if (!done.Succeeded()) {
          state.SkipWithError(done.Error().message.c_str());
          break;
        }
      }
      service.Flush();
    }
    state.SetItemsProcessed(written);
  }
}
BENCHMARK(BM_WritesOverAThousandRooms)->UseRealTime()->Unit(benchmark::kMillisecond);

// Moves written over many rooms, persistence on, the process held to one
// core. One iteration: a game of 100 moves in each of 100 rooms spread
// evenly over the tree's rooms, a different hundred each time, the moves of
// the hundred interleaved as concurrent games write them; the flush; each
// room's reset by its winner (waiting, the log removed) and the owner's
// next start, counted as writes too; the flush. So each iteration has the
// same work whatever the number of rooms, but for finding its rooms among
// them. Arguments: the rooms in the tree, whose rates should be close; the
// room rules without the referee (1), or open rules (0) that look nothing
// up, for the service and its tree alone.
void BM_MovesOverRooms(benchmark::State& state) {
  const OnOneCore pinned;
  BenchFolder folder("vesk-bench-backend-moves");
  ServiceSettings settings = Settings(folder.Path(), false);
  if (state.range(1) == 0) settings.rules = std::make_shared<vesk::testing::OpenRules>();
  Service service(std::move(settings));
  const auto session = service.CreateAccount("owner@example.com", "secret-1");
  const std::string token = session.Value().token;
  const std::string uid = session.Value().account.uid;
  const int rooms = static_cast<int>(state.range(0));
  constexpr int kPlaying = 100;
  constexpr int kMoves = 100;
  auto room = [](int r) { return "gameRooms/" + std::to_string(10000000 + r); };
  auto write = [&](const std::string& path, std::string_view text) {
    const Task<> done = service.WriteJson(token, path, text);
    if (!done.Succeeded()) state.SkipWithError(done.Error().message.c_str());
    return done.Succeeded();
  };
  for (int r = 0; r < rooms; ++r) {
    const GameLoop loop(std::to_string(10000000 + r), {uid});
    if (!write(room(r), loop.Setup().front().value.dump()) ||
        !write(room(r) + "/RoomState", R"("playing")")) {
      return;
    }
  }
  service.Flush();

  const int stride = rooms / kPlaying;
  long written = 0;
  int first = 0;
  std::vector<std::string> playing(kPlaying);
  for (auto _ : state) {
    for (int p = 0; p < kPlaying; ++p) playing[p] = room(first + p * stride);
    for (int n = 0; n < kMoves; ++n) {
      const Json move{{"Id", n},
                      {"CardId", 40 + n % 60},
                      {"Action", "PlayCard"},
                      {"Infos", "{\"color\":\"red\",\"next\":1}"},
                      {"InProgress", false}};
      const std::string text = move.dump();
      for (const std::string& at : playing) {
        if (!write(at + "/GameMoves/" + std::to_string(n), text)) return;
      }
    }
    service.Flush();
    for (const std::string& at : playing) {
      if (!write(at + "/RoomState", R"("waiting")") || !write(at + "/GameMoves", "null") ||
          !write(at + "/RoomState", R"("playing")")) {
        return;
      }
    }
    service.Flush();
    written += kPlaying * (kMoves + 3);
    first = (first + 1) % stride;
  }
  state.SetItemsProcessed(written);
}
BENCHMARK(BM_MovesOverRooms)
    ->ArgNames({"rooms", "room_rules"})
    ->ArgsProduct({{100, 1000, 10000}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The tree alone with 10,000 rooms turning over: one iteration removes the
// oldest room, from the front of gameRooms, and adds one at its end. The
// removal moves every room after it; with the index (1) their positions
// follow, without (0) they have none to follow. Argument: the index.
void BM_RoomTurnover(benchmark::State& state) {
  using vesk::services::backend::JsonTree;
  JsonTree tree =
      state.range(0) != 0 ? JsonTree() : JsonTree(std::numeric_limits<std::size_t>::max());
  const Json room = Json{{"RoomState", "waiting"}, {"GamesPlayed", 0}};
  constexpr int kRooms = 10000;
  int oldest = 10000000;
  for (int r = 0; r < kRooms; ++r) tree.Set({"gameRooms", std::to_string(oldest + r)}, room);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tree.Set({"gameRooms", std::to_string(oldest)}, Json()));
    tree.Set({"gameRooms", std::to_string(oldest + kRooms)}, room);
    ++oldest;
  }
}
BENCHMARK(BM_RoomTurnover)->ArgName("indexed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
