// What the services give the server beyond what embedded devices use: what
// each write did relative to a subscription, the subtree a subscription
// starts from, a wait for the disk that blocks nobody, the count of rooms,
// and a participant dropped at once.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "services/video/service.h"
#include "tests/services/backend/service_fixture.h"

namespace vesk::testing {
namespace {

using services::backend::Change;
using services::backend::JsonValue;
using ServiceHooksTest = ServiceFixture;

// Four subscriptions watch a parent, the room itself, a player inside it and an unrelated path.
// The cases run in order on one store, so each starts from what the one before left behind: the
// third empties Players, and only then does the fourth replace the whole room.
TEST_F(ServiceHooksTest, AChangeSaysWhereTheWriteLandedAndWhatItLeftInStoredForm) {
  const Session mira = SignUp("mira@example.com");
  Write(mira, "gameRooms/1", Json{{"RoomName", "1"}, {"Players", {{"a", {{"Name", "A"}}}}}});
  std::map<std::string, std::vector<std::shared_ptr<const Change>>> seen;
  for (const std::string path :
       {"gameRooms", "gameRooms/1", "gameRooms/1/Players/a", "elsewhere"}) {
    ASSERT_NE(service()
                  .Subscribe(mira.token, path,
                             [&seen, path](const std::shared_ptr<const Change>& change) {
                               // The path is copied into the callback because the loop variable is
                               // gone by the time a change arrives, while seen is shared by all
                               // four callbacks.
                               seen[path].push_back(change);
                             })
                  .id,
              0u);
  }
  struct Case {
    std::string path;
    Json value;
    // By subscription: the path it is told, and the value in stored form.
    std::map<std::string, std::pair<std::string, Json>> told;
  };
  // Paths are relative to the subscription: a write to gameRooms/1/Moves is "1/Moves" seen from
  // gameRooms and "Moves" seen from gameRooms/1. A write at or above the subscription gives ""
  // with what is left at the subscribed path, so replacing the room without Players tells
  // Players/a null. Arrays are expected as objects keyed by index, and an empty object as null,
  // since it stores nothing.
  const Case cases[] = {
      {"gameRooms/1/Moves",
       Json::array({"x", "y"}),
       {{"gameRooms", {"1/Moves", {{"0", "x"}, {"1", "y"}}}},
        {"gameRooms/1", {"Moves", {{"0", "x"}, {"1", "y"}}}}}},
      {"gameRooms/1/Players/a/Name",
       "B",
       {{"gameRooms", {"1/Players/a/Name", "B"}},
        {"gameRooms/1", {"Players/a/Name", "B"}},
        {"gameRooms/1/Players/a", {"Name", "B"}}}},
      {"gameRooms/1/Players",
       Json::object(),
       {{"gameRooms", {"1/Players", nullptr}},
        {"gameRooms/1", {"Players", nullptr}},
        {"gameRooms/1/Players/a", {"", nullptr}}}},
      {"gameRooms/1",
       Json{{"RoomName", "2"}},
       {{"gameRooms", {"1", {{"RoomName", "2"}}}},
        {"gameRooms/1", {"", {{"RoomName", "2"}}}},
        {"gameRooms/1/Players/a", {"", nullptr}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    seen.clear();
    Write(mira, c.path, c.value);
    // Comparing the sizes catches a notification to a subscription that should hear nothing, such
    // as "elsewhere". It has to come before the lookups below, because seen[path] adds an entry
    // for a missing key.
    EXPECT_EQ(seen.size(), c.told.size());
    for (const auto& [path, told] : c.told) {
      SCOPED_TRACE(path);
      // Nothing waits between the write and this check, so the change must have been delivered by
      // the time Write returns.
      ASSERT_EQ(seen[path].size(), 1u);
      const Change& change = *seen[path][0];
      EXPECT_EQ(change.WrittenPath(), told.first);
      // A change that leaves nothing has no value to dereference; it is turned into a null Json so
      // that it compares equal to the nullptr in the table.
      EXPECT_EQ(change.WrittenValue() ? *change.WrittenValue() : Json(), told.second);
    }
    // The subscriptions at and above the write share one copy of its value.
    if (seen["gameRooms"].size() == 1 && seen["gameRooms/1"].size() == 1) {
      // The returned handles are compared, not the values behind them, so two equal copies would
      // fail here.
      EXPECT_EQ(seen["gameRooms"][0]->WrittenValue(), seen["gameRooms/1"][0]->WrittenValue());
    }
  }
}

TEST_F(ServiceHooksTest, ASubscriptionStartsFromTheStoredSubtreeOfItsMoment) {
  const Session mira = SignUp("mira@example.com");
  Write(mira, "gameRooms/1", Json{{"Moves", Json::array({"x"})}, {"Empty", Json::object()}});
  const auto ignore = [](const std::shared_ptr<const Change>&) {};
  const services::backend::SubscribeResult room =
      service().Subscribe(mira.token, "gameRooms/1", ignore);
  ASSERT_TRUE(room.value);
  // The array comes back keyed by index, and Empty is missing because an empty object is not
  // stored.
  EXPECT_EQ(*room.value, Json({{"Moves", {{"0", "x"}}}}));
  // A missing value means either an empty place or a refusal, so the value alone does not tell the
  // two apart.
  EXPECT_FALSE(service().Subscribe(mira.token, "gameRooms/2", ignore).value) << "nothing there";
  EXPECT_FALSE(service().Subscribe("no session", "gameRooms/1", ignore).value) << "refused";
}

TEST_F(ServiceHooksTest, EveryStoredWaitOfAStreamOfWritesEndsOnceItsWriteIsInTheFile) {
  services::backend::ServiceSettings settings = Settings();
  settings.persistDelay = std::chrono::milliseconds(0);  // batch after batch
  Restart(settings);
  const Session mira = SignUp("mira@example.com");
  // Signing up writes too; flushing first leaves nothing pending, so that the next wait can be
  // checked to end at once.
  ASSERT_TRUE(service().Flush());
  EXPECT_TRUE(service().Stored().Succeeded()) << "nothing waiting: at once";
  // Writes and waits race the persister's batches: a wait that comes while
  // a batch is being written must wait for the next, and a batch that holds
  // none of the waited-for writes (the other writer's) ends no wait.
  std::vector<Task<void>> waits;
  // Writer 0 makes 2000 writes without waiting for any, while writer 1 makes 100 and asks for a
  // wait after each, half a millisecond apart. Only writer 1 touches the waits vector, so it needs
  // no lock.
  std::thread writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = std::thread([&, w] {
      for (int i = 0; i < (w == 0 ? 2000 : 100); ++i) {
        service().Write(mira.token, "w" + std::to_string(w), i);
        if (w == 1) {
          waits.push_back(service().Stored());
          std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
      }
    });
  }
  // Joining comes first so that the flush covers the last write and the vector is no longer being
  // filled. After that flush, a wait that is not done has been lost.
  for (std::thread& writer : writers) writer.join();
  ASSERT_TRUE(service().Flush());
  for (const Task<void>& wait : waits) {
    ASSERT_TRUE(wait.IsDone());
    EXPECT_TRUE(wait.Succeeded()) << wait.Error().message;
  }
}

TEST_F(ServiceHooksTest, AStoredWaitEndsOnlyWithTheBatchThatHoldsItsWrite) {
  services::backend::ServiceSettings settings = Settings();
  // The delay must be long enough for the wait to be requested and found unfinished before the
  // batch is written by itself.
  settings.persistDelay = std::chrono::milliseconds(200);
  Restart(settings);
  const Session mira = SignUp("mira@example.com");
  Write(mira, "a", 1);
  const Task<void> stored = service().Stored();
  EXPECT_FALSE(stored.IsDone()) << "the batch waits for its delay";
  ASSERT_TRUE(service().Flush());
  EXPECT_TRUE(stored.Succeeded());
}

// Only direct children count: two rooms with one key each give 2, not 4. A missing path, a plain
// value and the path with a dot in it all give 0.
TEST_F(ServiceHooksTest, ChildCountCountsTheKeysBelowAPath) {
  const Session mira = SignUp("mira@example.com");
  EXPECT_EQ(service().ChildCount("gameRooms"), 0u);
  Write(mira, "gameRooms/1", Json{{"a", 1}});
  Write(mira, "gameRooms/2", Json{{"a", 1}});
  Write(mira, "plain", 5);
  EXPECT_EQ(service().ChildCount("gameRooms"), 2u);
  EXPECT_EQ(service().ChildCount("plain"), 0u);
  EXPECT_EQ(service().ChildCount("bad/pa.th"), 0u);
}

TEST(VideoDropTest, ADroppedParticipantLeavesAtOnceAsDroppedAndItsConnectionIsGone) {
  using namespace video_protocol;
  services::video::Service channels;
  const ConnectionId stays = channels.Connect();
  const ConnectionId breaks = channels.Connect();
  ASSERT_TRUE(channels.Join(stays, "room", 1).ok());
  ASSERT_TRUE(channels.Join(breaks, "room", 2).ok());
  // This empties the queue of what was told about the second join, so the single event counted
  // below can only come from the drop.
  channels.Poll(stays);
  channels.Drop(breaks);
  const std::vector<Event> told = channels.Poll(stays);
  ASSERT_EQ(told.size(), 1u);
  const auto* offline = std::get_if<UserOffline>(&told[0]);
  ASSERT_TRUE(offline);
  EXPECT_EQ(offline->uid, 2u);
  EXPECT_EQ(offline->reason, OfflineReason::Dropped);
  EXPECT_FALSE(channels.Join(breaks, "room", 2).ok()) << "the connection is forgotten";
  channels.Drop(breaks);  // twice: nothing
  EXPECT_TRUE(channels.Poll(stays).empty());
}

}  // namespace
}  // namespace vesk::testing
