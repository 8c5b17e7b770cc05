#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <set>
#include <sstream>
#include <thread>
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

  // One node of the backend on the test's Redis; housekeeping: the
  // service's, on the test's clock.
  std::unique_ptr<Service> Node(services::backend::Housekeeping housekeeping = nullptr) {
    services::redis_store::RedisStoreSettings store;
    std::string error;
    store.address = *services::redis_store::ParseRedisAddress(redis_.Url(), error);
    store.fsync = AppendFsync::ALWAYS;
    store.log = [this](std::string_view line) { Log(line); };
    services::backend::ServiceSettings settings;
    settings.sharedStore = std::make_shared<RedisStore>(std::move(store));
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
      const Task<void> written = node.Write(who.token, "rooms/r1/" + key + "/" + std::to_string(i), i);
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

  const std::string last = Read(*one, ana, "rooms/r1").dump();
  EXPECT_EQ(Read(*two, ben, "rooms/r1").dump(), last);
  ASSERT_TRUE(onOne.WaitForLast(last));
  ASSERT_TRUE(onTwo.WaitForLast(last));
  EXPECT_EQ(onOne.Values().size(), 2u * kWrites);
  EXPECT_EQ(onOne.Values(), onTwo.Values());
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
    std::thread racer([&] { byAna = one->Write(ana.token, path, "ana"); });
    byBen = two->Write(ben.token, path, "ben");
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
  ASSERT_TRUE(one->Write(ana.token, "rooms/r3/state", "waiting").Succeeded());
  ASSERT_TRUE(onTwo.WaitForLast(R"({"state":"waiting"})"));

  // Every subscription link is cut; what is published meanwhile is lost to
  // the nodes, which must find out by reading again.
  Redis({"CLIENT", "KILL", "TYPE", "pubsub"});
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(one->Write(ana.token, "rooms/r3/moves/" + std::to_string(i), i).Succeeded());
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
  ASSERT_TRUE(node->Write(ana.token, "rooms/r4/more", 1).Succeeded());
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
  ASSERT_TRUE(keeper->Write(ben.token, "rooms/b/owner", ben.account.uid).Succeeded());
  ASSERT_TRUE(other->Write(ana.token, "rooms/r6/owner", ana.account.uid).Succeeded());
  ASSERT_NE(other->Subscribe(ana.token, "rooms/r6", [](const auto&) {}).id, 0u);

  // Ana is connected to the other node: the keeper, which never met her
  // room, leaves it.
  now_ = now_.load() + 61s;
  ASSERT_TRUE(keeper->Write(ben.token, "rooms/b/name", "b").Succeeded());
  EXPECT_EQ(Read(*keeper, ben, "rooms/r6/owner"), ana.account.uid);

  // The other node dies, and Redis forgets whom it had connected (as its
  // keys expire): her room goes at the keeper's next round.
  other.reset();
  ChildProcess scan("/usr/bin/redis-cli",
                    {"-p", std::to_string(redis_.Port()), "--scan", "--pattern", "vesk:connected:*"},
                    folder_ / "scan.out", folder_ / "scan.err");
  ASSERT_EQ(scan.Wait(10s), 0);
  std::istringstream keys(scan.Output());
  for (std::string key; std::getline(keys, key);) Redis({"DEL", key});
  now_ = now_.load() + 61s;
  ASSERT_TRUE(keeper->Write(ben.token, "rooms/b/more", 1).Succeeded());
  EXPECT_EQ(Read(*keeper, ben, "rooms/r6"), Json());
  EXPECT_EQ(Read(*keeper, ben, "rooms/b/owner"), ben.account.uid);
  EXPECT_TRUE(Logged("housekeeping removes \"rooms/r6\""));

  // The keeper dies too: once its hold lapses, a new node takes over.
  keeper.reset();
  Redis({"DEL", "vesk:housekeeper"});
  auto next = Node(OwnerlessRooms);
  const Session again = next->SignIn("ben@example.com", "secret-1").Value();
  ASSERT_TRUE(next->Write(again.token, "rooms/b/more", 2).Succeeded());
  EXPECT_TRUE(Logged("keeps the house"));
  EXPECT_EQ(Read(*next, again, "rooms/b/owner"), ben.account.uid) << "ben is connected here";
}

// The records below a top-level key are read, written and watched one by
// one; asking for the key itself must not pass for asking for a record, or
// a hostile read would put nothing in the place of every room a node holds.
TEST_F(RedisStoreTest, ATopLevelKeyOfRecordsIsNoRecord) {
  auto node = Node();
  const Session ana = SignUp(*node, "ana@example.com");
  ASSERT_TRUE(node->Write(ana.token, "rooms/r8/owner", "ana").Succeeded());
  const Task<services::backend::JsonValue> read = node->Read(ana.token, "rooms");
  ASSERT_TRUE(read.Failed());
  EXPECT_NE(read.Error().message.find("one by one"), std::string::npos) << read.Error().message;
  EXPECT_EQ(node->Subscribe(ana.token, "rooms", [](const auto&) {}).id, 0u);
  const Task<void> whole = node->Write(ana.token, "rooms", Json{{"r9", {{"owner", "ana"}}}});
  ASSERT_TRUE(whole.Failed());
  EXPECT_EQ(Read(*node, ana, "rooms/r8/owner"), "ana");
  // A top-level plain value is a record of its own: every node publishes
  // the share text.
  EXPECT_EQ(Read(*node, ana, "shareText"), services::backend::DefaultShareText(
                                               services::backend::kDefaultDownloadSite));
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
    ASSERT_TRUE(node->Write(ana.token, "rooms/r5/moves/" + std::to_string(i), i).Succeeded());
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
  ASSERT_TRUE(node->Write(ana.token, "rooms/r5/moves/20", 20).Succeeded());
  EXPECT_EQ(Read(*fresh, again, "rooms/r5/moves").size(), 21u);
}

}  // namespace
}  // namespace vesk::testing
