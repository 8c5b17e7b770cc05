#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/backend/backend_client.h"
#include "records/rules/idle_rooms.h"
#include "services/backend/rule_set.h"
#include "tests/platform/backend/client_fixture.h"
#include "tests/services/backend/service_fixture.h"

namespace vesk::testing {
namespace {

using namespace std::chrono_literals;
using services::backend::Json;
using services::backend::JsonTree;
using services::backend::TreePath;

constexpr auto kInterval = 60s;
constexpr auto kGrace = 5min;

// Lets every signed-in account do anything: the housekeeping alone is tested.
class SignedInOnly final : public services::backend::RuleSet {
 public:
  std::optional<std::string> CheckRead(const JsonTree&, std::string_view uid,
                                       const TreePath&) override {
    return Check(uid);
  }
  std::optional<std::string> CheckWrite(const JsonTree&, std::string_view uid, const TreePath&,
                                        const Json&) override {
    return Check(uid);
  }
  void Written(const JsonTree&, const TreePath& path) override { written.push_back(path); }

  std::vector<TreePath> written;

 private:
  static std::optional<std::string> Check(std::string_view uid) {
    if (uid.empty()) return "Permission denied: not signed in";
    return std::nullopt;
  }
};

// A service whose clock the test moves, as every housekeeping test needs.
class ClockedService : public ServiceFixture {
 protected:
  std::uint64_t Subscribe(const Session& who, const std::string& path,
                          std::vector<Json>* seen = nullptr) {
    const auto result = service().Subscribe(
        who.token, path, [seen](const std::shared_ptr<const services::backend::Change>& change) {
          if (seen) seen->push_back(change->Value() ? *change->Value() : Json());
        });
    EXPECT_NE(result.id, 0u) << result.error;
    return result.id;
  }
};

class HousekeepingTest : public ClockedService {
 protected:
  using Clock = std::chrono::system_clock;

  struct Round {
    std::set<std::string> connected;
    Clock::time_point now;
  };

  void StartRecording() { Restart(RecordingSettings()); }

  // A housekeeping that notes its rounds and removes what the test puts in
  // doomed_.
  services::backend::ServiceSettings RecordingSettings() {
    auto settings = Settings();
    settings.rules = rules_;
    settings.housekeeping = [this](const JsonTree&, const std::set<std::string>& connected,
                                   Clock::time_point now) {
      rounds_.push_back({connected, now});
      return std::exchange(doomed_, {});
    };
    settings.housekeepingInterval = kInterval;
    settings.connectedGrace = kGrace;
    return settings;
  }

  std::shared_ptr<SignedInOnly> rules_ = std::make_shared<SignedInOnly>();
  std::vector<Round> rounds_;
  std::vector<TreePath> doomed_;
};

TEST_F(HousekeepingTest, RoundsComeWithWritesAndSubscriptionsAtMostEveryInterval) {
  StartRecording();
  const Session mira = SignUp("mira@vesk.test");
  const Session tom = SignUp("tom@vesk.test");
  const Session zoe = SignUp("zoe@vesk.test");
  const auto start = now_;

  Write(mira, "notes/mira", "first");
  ASSERT_EQ(rounds_.size(), 1u) << "the first write runs a round";
  EXPECT_EQ(rounds_[0].connected, (std::set<std::string>{mira.account.uid}));
  EXPECT_EQ(rounds_[0].now, start);

  now_ += kInterval - 1s;
  const std::uint64_t toms = Subscribe(tom, "notes");
  Write(zoe, "notes/zoe", "hello");
  EXPECT_EQ(rounds_.size(), 1u) << "no second round within the interval";

  now_ += 1s;
  service().Unsubscribe(toms);
  ASSERT_EQ(rounds_.size(), 2u) << "an ended subscription runs a due round too";
  EXPECT_EQ(rounds_[1].connected,
            (std::set<std::string>{mira.account.uid, tom.account.uid, zoe.account.uid}));

  // Past the grace only a subscription keeps an account connected.
  now_ += kGrace;
  const std::uint64_t zoes = Subscribe(zoe, "notes");
  ASSERT_EQ(rounds_.size(), 3u);
  EXPECT_EQ(rounds_[2].connected, (std::set<std::string>{zoe.account.uid}));
  now_ += kGrace + kInterval;
  Write(mira, "notes/mira", "again");
  ASSERT_EQ(rounds_.size(), 4u);
  EXPECT_EQ(rounds_[3].connected, (std::set<std::string>{mira.account.uid, zoe.account.uid}));
  service().Unsubscribe(zoes);
}

TEST_F(HousekeepingTest, WhatARoundNamesIsRemovedLikeAnyRemoval) {
  StartRecording();
  const Session mira = SignUp("mira@vesk.test");
  const Session tom = SignUp("tom@vesk.test");
  Write(mira, "notes/old", {{"text", "stale"}});
  Write(mira, "notes/kept", "kept");
  std::vector<Json> seen;
  Subscribe(tom, "notes/old", &seen);

  now_ += kInterval;
  doomed_ = {{"notes", "old"}, {"notes", "never-there"}};
  rules_->written.clear();
  Write(tom, "notes/tom", "hi");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].is_null()) << seen[0].dump();
  EXPECT_TRUE(Read(tom, "notes/old").is_null());
  EXPECT_EQ(Read(tom, "notes/kept"), "kept");
  EXPECT_EQ(rules_->written, (std::vector<TreePath>{{"notes", "tom"}, {"notes", "old"}}))
      << "the rules hear of the removal; of what is not there, nothing";

  // The removal is stored like any other.
  Restart(RecordingSettings());
  const Session again = SignUp("zoe@vesk.test");
  EXPECT_TRUE(Read(again, "notes/old").is_null());
  EXPECT_EQ(Read(again, "notes/kept"), "kept");
}

// With the app's rules and its housekeeping: each killed party leaves a room
// with its players in it; the room goes once none of them has been connected
// for the room lifetime, while a room with a player still there stays.
class IdleRoomsTest : public ClockedService {
 protected:
  IdleRoomsTest() { Restart(AppSettings()); }

  services::backend::ServiceSettings AppSettings() {
    auto settings = Settings();
    settings.housekeeping = IdleRooms(24h);
    settings.housekeepingInterval = kInterval;
    settings.connectedGrace = kGrace;
    return settings;
  }

  // A room that owner created and guests joined.
  void MeetIn(const std::string& code, const Session& owner, std::vector<Session> guests = {}) {
    Write(owner, "gameRooms/" + code, NewRoom(code, owner.account.uid));
    for (const Session& guest : guests) {
      Write(guest, "gameRooms/" + code + "/Players/" + guest.account.uid,
            PlayerEntry(guest.account.uid));
    }
  }

  // Any write will do to bring a round.
  void WriteProfile(const Session& who) {
    Write(who, "usersdata/" + who.account.uid,
          {{"Username", who.account.email.substr(0, 3)}, {"GamesWon", 0}, {"GamesLost", 0}});
  }

  bool Exists(const Session& reader, const std::string& code) {
    return !Read(reader, "gameRooms/" + code).is_null();
  }
};

TEST_F(IdleRoomsTest, ARoomWhosePlayersAllWentAwayGoesAfterTheLifetime) {
  const Session mira = SignUp("mira@vesk.test");
  const Session tom = SignUp("tom@vesk.test");
  const Session zoe = SignUp("zoe@vesk.test");
  MeetIn("11111111", mira, {tom});
  MeetIn("22222222", zoe);
  const std::uint64_t miras = Subscribe(mira, "gameRooms/11111111");
  const std::uint64_t toms = Subscribe(tom, "gameRooms/11111111");
  Subscribe(zoe, "gameRooms/22222222");
  // The third room's player is a device of its own, whose end ends its
  // subscription.
  auto ana = std::make_unique<backend_client::BackendClient>(service());
  ASSERT_TRUE(Wait(ana->CreateUserWithEmailAndPassword("ana@vesk.test", "secret-1")).Succeeded());
  const std::string anaId = ana->CurrentUser()->uid;
  ASSERT_TRUE(Wait(ana->Root()
                       .Child("gameRooms/33333333")
                       .SetRawJsonValue(NewRoom("33333333", anaId).dump()))
                  .Succeeded());
  ana->Root().Child("gameRooms/33333333").Subscribe([](const backend_client::ChangeEvent&) {});

  // A party in play for an hour, then killed: its subscriptions end.
  for (int minute = 0; minute < 60; ++minute) {
    now_ += 1min;
    WriteProfile(mira);
  }
  service().Unsubscribe(miras);
  service().Unsubscribe(toms);
  ana.reset();
  const auto killed = now_;

  // Zoe stays in her room and goes on writing now and then.
  now_ = killed + 24h - 1min;
  WriteProfile(zoe);
  EXPECT_TRUE(Exists(zoe, "11111111")) << "not a day idle yet";
  EXPECT_TRUE(Exists(zoe, "33333333"));

  now_ = killed + 24h + kInterval;
  WriteProfile(zoe);
  EXPECT_FALSE(Exists(zoe, "11111111"));
  EXPECT_FALSE(Exists(zoe, "33333333"));
  EXPECT_TRUE(Exists(zoe, "22222222")) << "a room with a connected player stays";

  now_ += 48h;
  WriteProfile(zoe);
  EXPECT_TRUE(Exists(zoe, "22222222"));

  Restart(AppSettings());
  const Session again = SignUp("lea@vesk.test");
  EXPECT_FALSE(Exists(again, "11111111")) << "the removal was stored";
  EXPECT_TRUE(Exists(again, "22222222"));
}

TEST_F(IdleRoomsTest, AfterARestartARoomGetsTheWholeLifetimeAgain) {
  const Session mira = SignUp("mira@vesk.test");
  MeetIn("11111111", mira);
  // Killed: the room was never seen idle by this run of the service.
  Restart(AppSettings());
  const Session zoe = SignUp("zoe@vesk.test");
  now_ += 48h;
  WriteProfile(zoe);
  EXPECT_TRUE(Exists(zoe, "11111111")) << "first seen now";
  now_ += 24h;
  WriteProfile(zoe);
  EXPECT_FALSE(Exists(zoe, "11111111"));
}

}  // namespace
}  // namespace vesk::testing
