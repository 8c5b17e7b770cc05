#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "services/backend/rule_set.h"
#include "services/backend/service.h"
#include "services/backend/service_settings.h"
#include "services/redis_store/redis_store.h"
#include "tests/support/child_process.h"
#include "tests/support/redis_process.h"
#include "tests/support/temp_folder.h"

namespace vesk::testing {
namespace {

using namespace std::chrono_literals;
using services::backend::Access;
using services::backend::Json;
using services::backend::JsonTree;
using services::backend::Service;
using services::backend::Session;
using services::redis_store::AppendFsync;
using services::redis_store::RedisStore;

// A write through a shared store ends when the store answers: the task once
// it has (ten seconds at most).
Task<void> Ended(Task<void> task) {
  const auto giveUp = std::chrono::steady_clock::now() + 10s;
  while (!task.IsDone() && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(1ms);
  }
  return task;
}

// Anything for a signed-in account, but a move under rooms/<r>/moves only
// as the next Id of that log: the check a referee makes, which two nodes
// must not both pass for one Id.
class NextMoveRules final : public services::backend::RuleSet {
 public:
  services::backend::ReadVerdict CheckRead(const JsonTree&, const Access& access) override {
    return {SignedIn(access), {}};
  }
  std::optional<std::string> CheckSubscribe(const JsonTree&, const Access& access) override {
    return SignedIn(access);
  }
  std::optional<std::string> CheckWrite(const JsonTree& tree, const Access& access,
                                        const Json&) override {
    if (auto refused = SignedIn(access)) return refused;
    const auto& path = access.path;
    if (path.size() != 4 || path[0] != "rooms" || path[2] != "moves") return std::nullopt;
    const Json* log = tree.Find({path[0], path[1], "moves"});
    const std::string next = std::to_string(log != nullptr && log->is_object() ? log->size() : 0);
    if (path[3] != next) return "Permission denied: the next move is " + next;
    return std::nullopt;
  }
  void Written(const JsonTree&, const Access&) override {}

 private:
  static std::optional<std::string> SignedIn(const Access& access) {
    if (access.uid.empty()) return "Permission denied: not signed in";
    return std::nullopt;
  }
};

// What one subscriber was told, in order: the subtree after each change.
class Heard {
 public:
  Service::ChangeSink Sink() {
    return [this](const std::shared_ptr<const services::backend::Change>& change) {
      std::lock_guard lock(mutex_);
      values_.push_back(change->Value() ? change->Value()->dump() : "null");
    };
  }
  std::vector<std::string> Values() const {
    std::lock_guard lock(mutex_);
    return values_;
  }
  // Waits (bounded) until the last value heard is `value`.
  bool WaitForLast(const std::string& value) const {
    for (auto until = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(1ms)) {
      std::lock_guard lock(mutex_);
      if (!values_.empty() && values_.back() == value) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> values_;
};

class RedisStoreTest : public ::testing::Test {
 protected:
  explicit RedisStoreTest(std::string fsync = "everysec") : redis_(folder_ / "redis", fsync) {}

  void SetUp() override { ASSERT_EQ(redis_.StartError(), ""); }

  services::redis_store::RedisStoreSettings StoreSettings() {
    services::redis_store::RedisStoreSettings store;
    std::string error;
    store.address = *services::redis_store::ParseRedisAddress(redis_.Url(), error);
    store.fsync = AppendFsync::ALWAYS;
    store.log = [this](std::string_view line) { Log(line); };
    return store;
  }

  // One node of the backend on the test's Redis (through store when one is
  // given); housekeeping: the service's, on the test's clock.
  std::unique_ptr<Service> Node(services::backend::Housekeeping housekeeping = nullptr,
                                std::shared_ptr<RedisStore> store = nullptr) {
    services::backend::ServiceSettings settings;
    settings.sharedStore = store ? std::move(store) : std::make_shared<RedisStore>(StoreSettings());
    settings.rules = std::make_shared<NextMoveRules>();
    settings.minimumPasswordHashCost = true;
    settings.dataFolder = folder_ / ("node-" + std::to_string(++nodes_));
    settings.log = [this](std::string_view line) { Log(line); };
    settings.housekeeping = std::move(housekeeping);
    settings.now = [this] { return now_.load(); };
    return std::make_unique<Service>(std::move(settings));
  }

  Session SignUp(Service& node, const std::string& email) {
    const Task<Session> made = node.CreateAccount(email, "secret-1");
    EXPECT_TRUE(made.Succeeded()) << made.Error().message;
    return made.Succeeded() ? made.Value() : Session{};
  }

  static Json Read(Service& node, const Session& who, const std::string& path) {
    const Task<services::backend::JsonValue> read = node.Read(who.token, path);
    EXPECT_TRUE(read.Succeeded()) << read.Error().message;
    return read.Succeeded() && read.Value() ? *read.Value() : Json();
  }

  // Both nodes read record alike, and the subscribers of each heard every
  // one of its writes once, in the same order.
  static void ExpectHeardAlike(Service& one, const Session& ana, Service& two, const Session& ben,
                               const std::string& record, const Heard& onOne, const Heard& onTwo,
                               std::size_t writes) {
    const std::string last = Read(two, ben, record).dump();
    EXPECT_EQ(Read(one, ana, record).dump(), last) << record;
    ASSERT_TRUE(onOne.WaitForLast(last)) << record;
    ASSERT_TRUE(onTwo.WaitForLast(last)) << record;
    EXPECT_EQ(onOne.Values().size(), writes) << record;
    EXPECT_EQ(onOne.Values(), onTwo.Values()) << record;
  }

  // A command of redis-cli's, its arguments as they are (no shell between).
  void Redis(std::vector<std::string> command) {
    command.insert(command.begin(), {"-p", std::to_string(redis_.Port())});
    ChildProcess cli("/usr/bin/redis-cli", command, folder_ / "cli.out", folder_ / "cli.err");
    ASSERT_EQ(cli.Wait(10s), 0) << cli.Errors();
  }

  bool Logged(const std::string& fragment) {
    std::lock_guard lock(logMutex_);
    for (const std::string& line : log_) {
      if (line.find(fragment) != std::string::npos) return true;
    }
    return false;
  }

  TempFolder folder_;
  RedisProcess redis_;
  // Redis forgets tokens by its own clock, so the test's starts at it.
  std::atomic<std::chrono::system_clock::time_point> now_{std::chrono::system_clock::now()};

 private:
  void Log(std::string_view line) {
    std::lock_guard lock(logMutex_);
    log_.emplace_back(line);
  }
  int nodes_ = 0;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

TEST_F(RedisStoreTest, AccountsAndResumeTokensServeOnEveryNodeAndATokenOnlyOnce) {
  auto one = Node();
  auto two = Node();
  const Session ana = SignUp(*one, "ana@example.com");

  EXPECT_TRUE(two->SignIn("Ana@Example.com", "secret-1").Succeeded());
  const Task<Session> again = two->CreateAccount("ana@example.com", "secret-2");
  ASSERT_TRUE(again.Failed());
  EXPECT_NE(again.Error().message.find("already in use"), std::string::npos);
  EXPECT_TRUE(two->SignIn("ana@example.com", "wrong-1").Failed());

  const std::string token = one->IssueResumeToken(ana.token, 1h);
  ASSERT_FALSE(token.empty());
  const Task<Session> resumed = two->ResumeSession(token);
  ASSERT_TRUE(resumed.Succeeded()) << resumed.Error().message;
  EXPECT_EQ(resumed.Value().account.uid, ana.account.uid);
  // The node that issued it must not take it again.
  EXPECT_TRUE(one->ResumeSession(token).Failed());
}

TEST_F(RedisStoreTest, SubscribersOnTwoNodesHearWritersOfBothInTheSameOrder) {
  auto one = Node();
  auto two = Node();
  const Session ana = SignUp(*one, "ana@example.com");
  const Session ben = SignUp(*two, "ben@example.com");
  Heard onOne, onTwo;
  ASSERT_NE(one->Subscribe(ana.token, "rooms/r1", onOne.Sink()).id, 0u);
  ASSERT_NE(two->Subscribe(ben.token, "rooms/r1", onTwo.Sink()).id, 0u);

  constexpr int kWrites = 60;
  std::mutex failuresMutex;
  std::vector<std::string> failures;
  auto writer = [&](Service& node, const Session& who, const std::string& key) {
    for (int i = 0; i < kWrites; ++i) {
      const Task<void> written =
          Ended(node.Write(who.token, "rooms/r1/" + key + "/" + std::to_string(i), i));
      if (written.Failed()) {
        std::lock_guard lock(failuresMutex);
        failures.push_back(written.Error().message);
      }
    }
  };
  std::thread first(writer, std::ref(*one), std::cref(ana), "ana");
  std::thread second(writer, std::ref(*two), std::cref(ben), "ben");
  first.join();
  second.join();
  ASSERT_EQ(failures, std::vector<std::string>{});

  ExpectHeardAlike(*one, ana, *two, ben, "rooms/r1", onOne, onTwo, 2u * kWrites);
}

TEST_F(RedisStoreTest, TwoWritersRacingForOneMoveIdOnTwoNodesExactlyOneWins) {
  auto one = Node();
  auto two = Node();
  const Session ana = SignUp(*one, "ana@example.com");
  const Session ben = SignUp(*two, "ben@example.com");
  constexpr int kMoves = 40;
  std::vector<std::string> winners;
  for (int id = 0; id < kMoves; ++id) {
    const std::string path = "rooms/r2/moves/" + std::to_string(id);
    Task<void> byAna, byBen;
    std::thread racer([&] { byAna = Ended(one->Write(ana.token, path, "ana")); });
    byBen = Ended(two->Write(ben.token, path, "ben"));
    racer.join();
    ASSERT_NE(byAna.Succeeded(), byBen.Succeeded())
        << "move " << id << ": " << (byAna.Failed() ? byAna.Error().message : "ana won") << " / "
        << (byBen.Failed() ? byBen.Error().message : "ben won");
    const Task<void>& lost = byAna.Failed() ? byAna : byBen;
    EXPECT_NE(lost.Error().message.find("the next move is"), std::string::npos)
        << lost.Error().message;
    winners.push_back(byAna.Succeeded() ? "ana" : "ben");
  }
  const Json log = Read(*two, ben, "rooms/r2/moves");
  ASSERT_EQ(log.size(), static_cast<std::size_t>(kMoves));
  for (int id = 0; id < kMoves; ++id) EXPECT_EQ(log[id], winners[id]) << "move " << id;
}

TEST_F(RedisStoreTest, ANodeThatMissedChangesReadsTheRoomAgainAndEndsWhereTheWriterDid) {
  auto one = Node();
  auto two = Node();
  const Session ana = SignUp(*one, "ana@example.com");
  const Session ben = SignUp(*two, "ben@example.com");
  Heard onTwo;
  ASSERT_NE(two->Subscribe(ben.token, "rooms/r3", onTwo.Sink()).id, 0u);
  ASSERT_TRUE(Ended(one->Write(ana.token, "rooms/r3/state", "waiting")).Succeeded());
  ASSERT_TRUE(onTwo.WaitForLast(R"({"state":"waiting"})"));

  // Every subscription link is cut; what is published meanwhile is lost to
  // the nodes, which must find out by reading again.
  Redis({"CLIENT", "KILL", "TYPE", "pubsub"});
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(Ended(one->Write(ana.token, "rooms/r3/moves/" + std::to_string(i), i)).Succeeded());
  }
  const std::string last = Read(*one, ana, "rooms/r3").dump();
  EXPECT_TRUE(onTwo.WaitForLast(last)) << (onTwo.Values().empty() ? "" : onTwo.Values().back());
  EXPECT_TRUE(Logged("subscription link")) << "the cut went unnoticed";
}

TEST_F(RedisStoreTest, WhatRedisHoldsIsCheckedBeforeANodeServesIt) {
  auto node = Node();
  const Session ana = SignUp(*node, "ana@example.com");
  // Fields no node writes: a whole that is no JSON, a patch outside its
  // record, a patch too deep to be stored, and one good patch.
  std::string deep = "1";
  for (int i = 0; i < 40; ++i) deep = "{\"a\":" + deep + "}";
  Redis({"HSET", "vesk:record:rooms:{r4}", "v", "3", "w", "rooms/r4\n{not json", "p1",
         "usersdata/x\n1", "p2", "rooms/r4/deep\n" + deep, "p3", "rooms/r4/ok\n\"yes\""});
  EXPECT_EQ(Read(*node, ana, "rooms/r4").dump(), R"({"ok":"yes"})");
  EXPECT_TRUE(Logged("skipping what the shared store holds at \"rooms/r4\""));
  EXPECT_TRUE(Logged("usersdata/x"));
  // A message of no form on the room's channel changes nothing either.
  Redis({"PUBLISH", "vesk:change:rooms:{r4}", "garbage"});
  Redis({"PUBLISH", "vesk:change:rooms:{r4}", "4\nrooms/r4/ok\n{"});
  ASSERT_TRUE(Ended(node->Write(ana.token, "rooms/r4/more", 1)).Succeeded());
  EXPECT_EQ(Read(*node, ana, "rooms/r4").dump(), R"({"ok":"yes","more":1})");
}

// Removes every room whose "owner" is connected to no node.
std::vector<services::backend::TreePath> OwnerlessRooms(const JsonTree& tree,
                                                        const std::set<std::string>& connected,
                                                        std::chrono::system_clock::time_point) {
  std::vector<services::backend::TreePath> gone;
  const Json* rooms = tree.Find({"rooms"});
  if (rooms == nullptr || !rooms->is_object()) return gone;
  for (const auto& [code, room] : rooms->items()) {
    if (!room.contains("owner") || !connected.contains(room["owner"].get<std::string>())) {
      gone.push_back({"rooms", code});
    }
  }
  return gone;
}

TEST_F(RedisStoreTest, RoomsOfPlayersOnANodeThatDiedAreSweptByTheNodeKeepingTheHouse) {
  auto keeper = Node(OwnerlessRooms);
  auto other = Node(OwnerlessRooms);
  const Session ben = SignUp(*keeper, "ben@example.com");
  const Session ana = SignUp(*other, "ana@example.com");
  // The first round of any node is the keeper's: it keeps the house.
  ASSERT_TRUE(Ended(keeper->Write(ben.token, "rooms/b/owner", ben.account.uid)).Succeeded());
  ASSERT_TRUE(Ended(other->Write(ana.token, "rooms/r6/owner", ana.account.uid)).Succeeded());
  ASSERT_NE(other->Subscribe(ana.token, "rooms/r6", [](const auto&) {}).id, 0u);

  // Ana is connected to the other node: the keeper, which never met her
  // room, leaves it.
  now_ = now_.load() + 61s;
  ASSERT_TRUE(Ended(keeper->Write(ben.token, "rooms/b/name", "b")).Succeeded());
  EXPECT_EQ(Read(*keeper, ben, "rooms/r6/owner"), ana.account.uid);

  // The other node dies, and Redis forgets whom it had connected (as its
  // keys expire): her room goes at the keeper's next round.
  other.reset();
  ChildProcess scan(
      "/usr/bin/redis-cli",
      {"-p", std::to_string(redis_.Port()), "--scan", "--pattern", "vesk:connected:*"},
      folder_ / "scan.out", folder_ / "scan.err");
  ASSERT_EQ(scan.Wait(10s), 0);
  std::istringstream keys(scan.Output());
  for (std::string key; std::getline(keys, key);) Redis({"DEL", key});
  now_ = now_.load() + 61s;
  ASSERT_TRUE(Ended(keeper->Write(ben.token, "rooms/b/more", 1)).Succeeded());
  EXPECT_EQ(Read(*keeper, ben, "rooms/r6"), Json());
  EXPECT_EQ(Read(*keeper, ben, "rooms/b/owner"), ben.account.uid);
  EXPECT_TRUE(Logged("housekeeping removes \"rooms/r6\""));

  // The keeper dies too: once its hold lapses, a new node takes over.
  keeper.reset();
  Redis({"DEL", "vesk:housekeeper"});
  auto next = Node(OwnerlessRooms);
  const Session again = next->SignIn("ben@example.com", "secret-1").Value();
  ASSERT_TRUE(Ended(next->Write(again.token, "rooms/b/more", 2)).Succeeded());
  EXPECT_TRUE(Logged("keeps the house"));
  EXPECT_EQ(Read(*next, again, "rooms/b/owner"), ben.account.uid) << "ben is connected here";
}

// The records below a top-level key are read, written and watched one by
// one; asking for the key itself must not pass for asking for a record, or
// a hostile read would put nothing in the place of every room a node holds.
TEST_F(RedisStoreTest, ATopLevelKeyOfRecordsIsNoRecord) {
  auto node = Node();
  const Session ana = SignUp(*node, "ana@example.com");
  ASSERT_TRUE(Ended(node->Write(ana.token, "rooms/r8/owner", "ana")).Succeeded());
  const Task<services::backend::JsonValue> read = node->Read(ana.token, "rooms");
  ASSERT_TRUE(read.Failed());
  EXPECT_NE(read.Error().message.find("one by one"), std::string::npos) << read.Error().message;
  EXPECT_EQ(node->Subscribe(ana.token, "rooms", [](const auto&) {}).id, 0u);
  const Task<void> whole = Ended(node->Write(ana.token, "rooms", Json{{"r9", {{"owner", "ana"}}}}));
  ASSERT_TRUE(whole.Failed());
  EXPECT_EQ(Read(*node, ana, "rooms/r8/owner"), "ana");
  // A top-level plain value is a record of its own: every node publishes
  // the share text.
  EXPECT_EQ(Read(*node, ana, "shareText"),
            services::backend::DefaultShareText(services::backend::kDefaultDownloadSite));
}

// A node commits writes of several records at once, its tree unlocked for
// each round trip: two of its threads write one record and a third another,
// while a second node writes both too. Every subscriber hears each write
// once, and a record's subscribers on both nodes hear them in one order.
TEST_F(RedisStoreTest, WritesANodeCommitsAtOnceAreHeardOnceAndInOneOrderOnEveryNode) {
  auto one = Node();
  auto two = Node();
  const Session ana = SignUp(*one, "ana@example.com");
  const Session ben = SignUp(*two, "ben@example.com");
  const std::vector<std::string> records{"rooms/r1", "rooms/r2"};
  std::vector<Heard> onOne(records.size()), onTwo(records.size());
  for (std::size_t r = 0; r < records.size(); ++r) {
    ASSERT_NE(one->Subscribe(ana.token, records[r], onOne[r].Sink()).id, 0u);
    ASSERT_NE(two->Subscribe(ben.token, records[r], onTwo[r].Sink()).id, 0u);
  }

  constexpr int kWrites = 40;
  std::mutex failuresMutex;
  std::vector<std::string> failures;
  auto writer = [&](Service* node, const Session* who, std::string at) {
    for (int i = 0; i < kWrites; ++i) {
      const Task<void> written = Ended(node->Write(who->token, at + std::to_string(i), i));
      if (written.Failed()) {
        std::lock_guard lock(failuresMutex);
        failures.push_back(at + ": " + written.Error().message);
      }
    }
  };
  const std::vector<std::pair<Service*, std::string>> writers{{one.get(), "rooms/r1/a"},
                                                              {one.get(), "rooms/r1/b"},
                                                              {one.get(), "rooms/r2/c"},
                                                              {two.get(), "rooms/r1/d"},
                                                              {two.get(), "rooms/r2/e"}};
  std::vector<std::thread> threads;
  for (const auto& [node, at] : writers) {
    threads.emplace_back(writer, node, node == one.get() ? &ana : &ben, at);
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_EQ(failures, std::vector<std::string>{});

  const std::vector<std::size_t> writes{3 * kWrites, 2 * kWrites};
  for (std::size_t r = 0; r < records.size(); ++r) {
    ExpectHeardAlike(*one, ana, *two, ben, records[r], onOne[r], onTwo[r], writes[r]);
  }
}

// Two threads of one node and one of another race for each move Id: the
// node's second writer waits for its first one's commit and checks again on
// what it left, so exactly one of the three wins.
TEST_F(RedisStoreTest, ThreeWritersRacingForOneMoveIdTwoOfThemOnOneNodeExactlyOneWins) {
  auto one = Node();
  auto two = Node();
  const Session ana = SignUp(*one, "ana@example.com");
  const Session ben = SignUp(*two, "ben@example.com");
  constexpr int kMoves = 30;
  const std::vector<std::pair<Service*, const Session*>> racers{
      {one.get(), &ana}, {one.get(), &ana}, {two.get(), &ben}};
  std::vector<std::size_t> winners;
  for (int id = 0; id < kMoves; ++id) {
    const std::string path = "rooms/r2/moves/" + std::to_string(id);
    std::vector<Task<void>> tasks(racers.size());
    std::vector<std::thread> threads;
    for (std::size_t r = 0; r < racers.size(); ++r) {
      threads.emplace_back([&, r] {
        tasks[r] =
            Ended(racers[r].first->Write(racers[r].second->token, path, static_cast<int>(r)));
      });
    }
    for (std::thread& thread : threads) thread.join();
    std::vector<std::size_t> won;
    for (std::size_t r = 0; r < racers.size(); ++r) {
      if (tasks[r].Succeeded()) {
        won.push_back(r);
      } else {
        EXPECT_NE(tasks[r].Error().message.find("the next move is"), std::string::npos)
            << "move " << id << ", racer " << r << ": " << tasks[r].Error().message;
      }
    }
    ASSERT_EQ(won.size(), 1u) << "move " << id;
    winners.push_back(won.front());
  }
  for (Service* node : {one.get(), two.get()}) {
    const Json log = Read(*node, node == one.get() ? ana : ben, "rooms/r2/moves");
    ASSERT_EQ(log.size(), static_cast<std::size_t>(kMoves));
    for (int id = 0; id < kMoves; ++id) EXPECT_EQ(log[id], winners[id]) << "move " << id;
  }
}

// A node's store that lets the test act while the node's next commit is on
// its way: just before Redis takes it, just after, or in place of Redis
// refusing it; and that can hand the node the changes of other nodes late.
class InterposedStore final : public RedisStore {
 public:
  enum class When { BEFORE, AFTER, REFUSED };
  using RedisStore::RedisStore;

  void OnNextCommit(When when, std::function<void()> act) {
    std::lock_guard lock(mutex_);
    when_ = when;
    act_ = std::move(act);
  }
  // Each change reaches the node that much later than Redis tells it.
  void DelayChanges(std::chrono::milliseconds delay) { delayMs_ = static_cast<int>(delay.count()); }
  // Waits (bounded) until the node has been told of the record's version in
  // Redis now.
  bool WaitUntilTold(const services::backend::TreePath& record) {
    std::string error;
    const std::optional<std::uint64_t> version = Version(record, error);
    std::unique_lock lock(mutex_);
    return version && told_.wait_for(lock, 10s, [&] { return toldVersion_[record] >= *version; });
  }

  void CommitAsync(const services::backend::TreePath& record, std::uint64_t version,
                   const services::backend::SharedPatch& patch, bool whole,
                   CommitDone done) override {
    std::function<void()> act;
    When when = When::BEFORE;
    {
      std::lock_guard lock(mutex_);
      act = std::exchange(act_, nullptr);
      when = when_;
    }
    if (act && when != When::AFTER) act();
    if (act && when == When::REFUSED) {
      return done(
          {services::backend::CommitOutcome::FAILED, version, 0, "refused by the test", {}});
    }
    if (!act || when != When::AFTER) {
      return RedisStore::CommitAsync(record, version, patch, whole, std::move(done));
    }
    RedisStore::CommitAsync(record, version, patch, whole,
                            [act, done = std::move(done)](services::backend::CommitResult result) {
                              act();
                              done(std::move(result));
                            });
  }

  void Watch(Watcher watcher) override {
    if (watcher.changed) {
      watcher.changed = [this, changed = std::move(watcher.changed)](
                            const services::backend::SharedChange& change) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_.load()));
        changed(change);
        {
          std::lock_guard lock(mutex_);
          toldVersion_[change.record] = std::max(toldVersion_[change.record], change.version);
        }
        told_.notify_all();
      };
    }
    RedisStore::Watch(std::move(watcher));
  }

 private:
  std::mutex mutex_;
  std::condition_variable told_;
  std::map<services::backend::TreePath, std::uint64_t> toldVersion_;
  When when_ = When::BEFORE;
  std::function<void()> act_;
  std::atomic<int> delayMs_{0};
};

// A read on a node that has not yet heard of another node's latest writes
// waits a short while for them, so that the record's subscribers there hear
// each write on its own, as on the writer's node, rather than all of them
// as one.
TEST_F(RedisStoreTest, AReadAheadOfTheChangesOnTheirWayWaitsForThemToBeToldOneByOne) {
  auto late = std::make_shared<InterposedStore>(StoreSettings());
  auto one = Node();
  auto two = Node(nullptr, late);
  const Session ana = SignUp(*one, "ana@example.com");
  const Session ben = SignUp(*two, "ben@example.com");
  Heard onOne, onTwo;
  ASSERT_NE(one->Subscribe(ana.token, "rooms/r1", onOne.Sink()).id, 0u);
  ASSERT_NE(two->Subscribe(ben.token, "rooms/r1", onTwo.Sink()).id, 0u);
  late->DelayChanges(30ms);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(Ended(one->Write(ana.token, "rooms/r1/a" + std::to_string(i), i)).Succeeded());
  }
  const std::string last = Read(*two, ben, "rooms/r1").dump();
  EXPECT_EQ(last, R"({"a0":0,"a1":1,"a2":2})");
  ASSERT_TRUE(onOne.WaitForLast(last));
  EXPECT_EQ(onTwo.Values(), onOne.Values());
}

// Another node writes the record while this node's write of it is on its
// way to Redis, and this node is told of that write before its own commit
// is back: the change waits for the commit, so the subscribers of both
// nodes hear the same writes once each, in Redis's order, and a write Redis
// did not take is neither told nor answered as taken.
TEST_F(RedisStoreTest, AChangeToldWhileItsRecordCommitsWaitsForTheCommit) {
  using When = InterposedStore::When;
  struct Case {
    When when;
    bool written;
    std::vector<std::string> heard;
  };
  const std::vector<Case> cases{
      {When::AFTER, true, {R"({"a":1})", R"({"a":1,"c":3})", R"({"a":1,"c":3,"b":2})"}},
      {When::BEFORE, true, {R"({"a":1})", R"({"a":1,"b":2})", R"({"a":1,"b":2,"c":3})"}},
      {When::REFUSED, false, {R"({"a":1})", R"({"a":1,"b":2})"}},
  };
  auto store = std::make_shared<InterposedStore>(StoreSettings());
  auto one = Node(nullptr, store);
  auto two = Node();
  const Session ana = SignUp(*one, "ana@example.com");
  const Session ben = SignUp(*two, "ben@example.com");
  int room = 0;
  for (const Case& c : cases) {
    const std::string record = "rooms/t" + std::to_string(++room);
    SCOPED_TRACE(record);
    Heard onOne, onTwo;
    ASSERT_NE(one->Subscribe(ana.token, record, onOne.Sink()).id, 0u);
    ASSERT_NE(two->Subscribe(ben.token, record, onTwo.Sink()).id, 0u);
    ASSERT_TRUE(Ended(one->Write(ana.token, record + "/a", 1)).Succeeded());
    ASSERT_TRUE(onTwo.WaitForLast(R"({"a":1})"));

    store->OnNextCommit(c.when, [&] {
      EXPECT_TRUE(Ended(two->Write(ben.token, record + "/b", 2)).Succeeded());
      EXPECT_TRUE(store->WaitUntilTold({"rooms", "t" + std::to_string(room)}));
    });
    EXPECT_EQ(Ended(one->Write(ana.token, record + "/c", 3)).Succeeded(), c.written);
    // One more write, heard last: nothing told twice comes after it.
    ASSERT_TRUE(Ended(two->Write(ben.token, record + "/d", 4)).Succeeded());
    const std::string last = Read(*two, ben, record).dump();
    EXPECT_EQ(Read(*one, ana, record).dump(), last);
    ASSERT_TRUE(onOne.WaitForLast(last));
    ASSERT_TRUE(onTwo.WaitForLast(last));
    std::vector<std::string> heard = c.heard;
    heard.push_back(last);
    EXPECT_EQ(onOne.Values(), heard);
    EXPECT_EQ(onTwo.Values(), heard);
  }
}

class RedisStoreAlwaysTest : public RedisStoreTest {
 protected:
  RedisStoreAlwaysTest() : RedisStoreTest("always") {}
};

TEST_F(RedisStoreAlwaysTest, AcknowledgedWritesOutliveAKilledRedisAndTheNodeGoesOn) {
  auto node = Node();
  const Session ana = SignUp(*node, "ana@example.com");
  Heard heard;
  ASSERT_NE(node->Subscribe(ana.token, "rooms/r5", heard.Sink()).id, 0u);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(
        Ended(node->Write(ana.token, "rooms/r5/moves/" + std::to_string(i), i)).Succeeded());
  }
  redis_.Kill();
  redis_.Start();
  ASSERT_EQ(redis_.StartError(), "");

  // A node that never met the room reads every acknowledged move back.
  auto fresh = Node();
  EXPECT_TRUE(fresh->SignIn("ana@example.com", "secret-1").Succeeded());
  const Session again = fresh->SignIn("ana@example.com", "secret-1").Value();
  EXPECT_EQ(Read(*fresh, again, "rooms/r5/moves").size(), 20u);
  // The old node reconnects by itself and writes on.
  ASSERT_TRUE(Ended(node->Write(ana.token, "rooms/r5/moves/20", 20)).Succeeded());
  EXPECT_EQ(Read(*fresh, again, "rooms/r5/moves").size(), 21u);
}

}  // namespace
}  // namespace vesk::testing
