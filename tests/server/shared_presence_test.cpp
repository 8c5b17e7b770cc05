// The video relays of two nodes on one Redis: participants on either see
// each other come and go, and one whose node died is dropped after its
// grace unless its device came back on the other node.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "server/video_relay.h"
#include "tests/support/child_process.h"
#include "tests/support/redis_process.h"
#include "tests/support/temp_folder.h"

namespace vesk::testing {
namespace {

using namespace std::chrono_literals;
using video_protocol::OfflineReason;
using video_protocol::Uid;

constexpr auto kGrace = 10s;

// What one participant was told: "+uid" for a join, "-uid" for quit,
// "~uid" for dropped, "off uid" and "on uid" for a camera.
class Told {
 public:
  server::VideoRelay::Deliver Deliver() {
    return [this](server::VideoRelay::Events events) { Add(events); };
  }
  void Add(const server::VideoRelay::Events& events) {
    std::lock_guard lock(mutex_);
    for (const auto& event : events) {
      if (const auto* joined = std::get_if<video_protocol::UserJoined>(&event)) {
        lines_.push_back("+" + std::to_string(joined->uid));
      } else if (const auto* left = std::get_if<video_protocol::UserOffline>(&event)) {
        lines_.push_back((left->reason == OfflineReason::Dropped ? "~" : "-") +
                         std::to_string(left->uid));
      } else if (const auto* camera = std::get_if<video_protocol::CameraChanged>(&event)) {
        lines_.push_back((camera->on ? "on " : "off ") + std::to_string(camera->uid));
      }
    }
  }
  bool WaitFor(const std::string& line) const {
    for (auto until = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(2ms)) {
      if (Has(line)) return true;
    }
    return false;
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool Has(const std::string& line) const {
    std::lock_guard lock(mutex_);
    for (const std::string& told : lines_) {
      if (told == line) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// One node's video: its own channel service, its relay, its presence.
struct Node {
  // uidSeed: the draws of its channels' uids, for two nodes that draw alike.
  explicit Node(const RedisProcess& redis, const std::chrono::steady_clock::time_point* now,
                std::optional<std::uint32_t> uidSeed = std::nullopt)
      : channels(nullptr, uidSeed),
        presence(std::make_shared<services::redis_store::RedisPresence>(
            services::redis_store::RedisAddress{"127.0.0.1", static_cast<std::uint16_t>(redis.Port())},
            kGrace, [](std::string_view) {})),
        relay(channels, kGrace, [now] { return *now; }, presence) {}
  services::video::Service channels;
  std::shared_ptr<services::redis_store::RedisPresence> presence;
  server::VideoRelay relay;
};

class SharedPresenceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(redis_.StartError(), ""); }
  Uid Join(Node& node, std::uint64_t session, const std::string& account, Told& told) {
    server::VideoRelay::Joined joined =
        node.relay.Join(session, &told, told.Deliver(), "room", 0, account);
    EXPECT_EQ(joined.error, "");
    told.Add(joined.events);
    return joined.uid;
  }
  void Tick(Node& node, std::chrono::steady_clock::duration by) {
    now_ += by;
    node.relay.Tick();
  }

  TempFolder folder_;
  RedisProcess redis_{folder_ / "redis"};
  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
};

TEST_F(SharedPresenceTest, ParticipantsOnTwoNodesSeeEachOtherJoinAndLeave) {
  Node one(redis_, &now_);
  Node two(redis_, &now_);
  Told ana, ben;
  const Uid a = Join(one, 1, "ana", ana);
  const Uid b = Join(two, 2, "ben", ben);
  EXPECT_TRUE(ben.Has("+" + std::to_string(a))) << "told with its answer";
  EXPECT_TRUE(ana.WaitFor("+" + std::to_string(b)));
  EXPECT_EQ(two.relay.Leave(2), "");
  EXPECT_TRUE(ana.WaitFor("-" + std::to_string(b)));
}

TEST_F(SharedPresenceTest, ACameraTurnedOffIsSeenOnTheOtherNodeAndByLaterJoiners) {
  Node one(redis_, &now_);
  Node two(redis_, &now_);
  Told ana, ben, cy;
  const Uid a = Join(one, 1, "ana", ana);
  const Uid b = Join(two, 2, "ben", ben);
  ASSERT_TRUE(ana.WaitFor("+" + std::to_string(b)));
  EXPECT_EQ(one.relay.SetCamera(1, false), "");
  EXPECT_TRUE(ben.WaitFor("off " + std::to_string(a)));

  // A joiner hears of the camera after the join of its participant.
  Join(two, 3, "cy", cy);
  const std::vector<std::string> told = cy.Lines();
  const auto joined = std::find(told.begin(), told.end(), "+" + std::to_string(a));
  ASSERT_NE(joined, told.end());
  EXPECT_NE(std::find(joined, told.end(), "off " + std::to_string(a)), told.end());
  EXPECT_FALSE(cy.Has("off " + std::to_string(b))) << "only the cameras that are off";

  EXPECT_EQ(one.relay.SetCamera(1, true), "");
  EXPECT_TRUE(ben.WaitFor("on " + std::to_string(a)));
  EXPECT_FALSE(ana.Has("off " + std::to_string(a))) << "a node's own word is not handed back";
}

// Each node's channels know only their own participants: a uid that one
// node gave is neither drawn again nor given on request on the other, where
// it would take the participant's place (its departure then told to
// nobody).
TEST_F(SharedPresenceTest, AUidThatAParticipantOnAnotherNodeHasIsNotGivenAgain) {
  Node one(redis_, &now_, 7);
  Node two(redis_, &now_, 7);
  Told ana, ben, cy;
  const Uid a = Join(one, 1, "ana", ana);
  const Uid b = Join(two, 2, "ben", ben);
  EXPECT_NE(b, a) << "the same first draw on both nodes";

  const server::VideoRelay::Joined asked = two.relay.Join(3, &cy, cy.Deliver(), "room", a, "cy");
  EXPECT_EQ(asked.error, "uid " + std::to_string(a) + " is already in channel room");
  Tick(two, 1ms);
  EXPECT_FALSE(ben.Has("-" + std::to_string(a))) << "nobody is told of a refused join";
  EXPECT_EQ(one.relay.Leave(1), "");
  EXPECT_TRUE(ben.WaitFor("-" + std::to_string(a)));
}

TEST_F(SharedPresenceTest, AParticipantOfADeadNodeIsDroppedAfterItsGraceUnlessItCameBack) {
  auto one = std::make_unique<Node>(redis_, &now_);
  Node two(redis_, &now_);
  Told ana, cy, ben, anaAgain, dee;
  const Uid a = Join(*one, 1, "ana", ana);
  const Uid c = Join(*one, 3, "cy", cy);
  const Uid b = Join(two, 2, "ben", ben);
  ASSERT_TRUE(ana.WaitFor("+" + std::to_string(b)));
  EXPECT_EQ(one->relay.SetCamera(1, false), "");
  ASSERT_TRUE(ben.WaitFor("off " + std::to_string(a)));

  // The first node dies without a word; its beat stops (here at once).
  const std::string dead = one->presence->Node();
  one.reset();
  ChildProcess del("/usr/bin/redis-cli", {"-p", std::to_string(redis_.Port()), "DEL", "vesk:node:" + dead},
                   folder_ / "del.out", folder_ / "del.err");
  ASSERT_EQ(del.Wait(10s), 0);

  // Ana's device comes back on the second node: her participant with it.
  const server::VideoRelay::Events back = two.relay.Attach(7, &anaAgain, anaAgain.Deliver(), "ana");
  anaAgain.Add(back);
  EXPECT_TRUE(anaAgain.Has("+" + std::to_string(b))) << "the others in the channel, as at a join";
  Join(two, 9, "dee", dee);
  EXPECT_TRUE(dee.Has("off " + std::to_string(a))) << "her camera stays off where she is now";
  Tick(two, 2s);   // cy is found without a node
  EXPECT_FALSE(ben.Has("~" + std::to_string(c))) << "not before the grace";
  Tick(two, kGrace);
  EXPECT_TRUE(ben.WaitFor("~" + std::to_string(c)));
  EXPECT_TRUE(anaAgain.WaitFor("~" + std::to_string(c)));
  EXPECT_FALSE(ben.Has("~" + std::to_string(a))) << "ana came back in time";
  EXPECT_FALSE(ben.Has("-" + std::to_string(a)));
}

}  // namespace
}  // namespace vesk::testing
