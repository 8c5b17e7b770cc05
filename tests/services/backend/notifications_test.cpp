/*
 * Tests what subscribers are told about writes: which writes reach them, what value comes along,
 * and when. The fixture signs an owner in and stores one room; a test then subscribes sinks that
 * append to vectors, writes through the service, and compares the vectors. In the default mode the
 * tests read the vectors right after the writes, without a flush. With notifyOnceStored the sinks
 * run only once the writes are on disk, so that test locks its vector and flushes first. Fault
 * injection and silent mode cover writes that fail or never finish.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "tests/services/backend/service_fixture.h"

namespace vesk::testing {
namespace {

class NotificationsTest : public ServiceFixture {
 protected:
  NotificationsTest() {
    owner = SignUp("owner@example.com");
    // The room is stored before any test subscribes, so this write does not show up in what the
    // sinks record.
    Write(owner, room, NewRoom("12345678", owner.account.uid));
  }

  // Records every value sink receives.
  std::uint64_t Record(const std::string& path, std::vector<services::backend::JsonValue>& into) {
    // The sink holds into by reference, so the vector must live for as long as writes can still
    // reach the subscription. An id of 0 means the subscription was refused, with the reason in
    // error.
    const services::backend::SubscribeResult result = service().Subscribe(
        owner.token, path, [&into](const std::shared_ptr<const services::backend::Change>& change) {
          into.push_back(change->Value());
        });
    EXPECT_NE(result.id, 0u) << result.error;
    return result.id;
  }

  Session owner;
  const std::string room = "gameRooms/12345678";
};

TEST_F(NotificationsTest, OneNotificationPerOverlappingWriteWithTheSubtreeRightAfterIt) {
  std::vector<services::backend::JsonValue> roomSeen, playerSeen, otherSeen;
  Record(room, roomSeen);
  Record(room + "/Players/" + owner.account.uid, playerSeen);
  Record("gameRooms/87654321", otherSeen);

  const std::string moves = room + "/GameMoves";
  Write(owner, moves, Json::array({{{"Id", 0}}}));               // below the room
  Write(owner, moves, Json::array({{{"Id", 0}}, {{"Id", 1}}}));  // again, one move more
  Write(owner, room + "/RoomState", "playing.");                 // a value, not a key: fine
  Write(owner, room + "/Bad.Key", 1, "Invalid key");             // refused: no notification
  Write(owner, "usersdata/" + owner.account.uid, Json{{"Username", "M"}});  // elsewhere
  Write(owner, room + "/Players", Json::object());  // above the player; the owner leaves

  // Of the six writes, the room hears of four: the two move lists, the state and the emptied
  // player map. The refused key and the write under usersdata leave no trace.
  ASSERT_EQ(roomSeen.size(), 4u);
  EXPECT_EQ((*roomSeen[0])["GameMoves"].size(), 1u);
  EXPECT_EQ((*roomSeen[1])["GameMoves"].size(), 2u) << "each carries the room as of its write";
  EXPECT_TRUE((*roomSeen[1])["GameMoves"].is_array());
  EXPECT_EQ((*roomSeen[2])["RoomState"], "playing.");
  // Writing an empty object removes the key: the room then has no Players at all, rather than an
  // empty map.
  EXPECT_FALSE(roomSeen[3]->contains("Players"));

  ASSERT_EQ(playerSeen.size(), 1u) << "only the write above it overlaps the entry";
  // A subscriber to something that no longer exists gets a null pointer, not a JSON null. The
  // moves and the state lie beside the player's entry, so they did not notify it.
  EXPECT_EQ(playerSeen[0], nullptr) << "the entry is gone after the map was emptied";
  EXPECT_TRUE(otherSeen.empty());
}

// A server's subscriptions take only what each write did; a room whose only
// subscriber is one of them is still stored whole from the tree.
TEST_F(NotificationsTest, AWriteOnlySubscriberIsToldWhatEachWriteDidAndTheRoomIsStillStored) {
  struct Seen {
    bool holdsValue;
    std::string path;
    Json value;
  };
  std::vector<Seen> seen;
  const services::backend::SubscribeResult result = service().Subscribe(
      owner.token, room,
      [&seen](const std::shared_ptr<const services::backend::Change>& change) {
        // A null written value is recorded as a JSON null, so a removal can be compared like any
        // other write.
        seen.push_back({change->HoldsValue(), change->WrittenPath(),
                        change->WrittenValue() ? *change->WrittenValue() : Json()});
        // The room exists at this point, yet Value() is null: this form carries only what was
        // written and where.
        EXPECT_EQ(change->Value(), nullptr);
      },
      services::backend::Service::ChangeForm::WrittenOnly);
  ASSERT_NE(result.id, 0u) << result.error;
  Write(owner, room + "/RoomState", "playing");
  Write(owner, room, NewRoom("12345678", owner.account.uid));  // the record itself
  // Writing a JSON null removes the key.
  Write(owner, room + "/RoomName", Json());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(seen[0].holdsValue);
  // The path is relative to the subscribed one, so a write to room/RoomState reads "RoomState" and
  // a write to the room itself has an empty path.
  EXPECT_EQ(seen[0].path, "RoomState");
  EXPECT_EQ(seen[0].value, "playing");
  EXPECT_EQ(seen[1].path, "");
  EXPECT_EQ(seen[1].value["RoomName"], "12345678");
  EXPECT_EQ(seen[2].path, "RoomName");
  EXPECT_TRUE(seen[2].value.is_null());
  // Taken before the restart as the reference for what comes back from disk, with all three writes
  // applied.
  const Json before = Read(owner, room);
  ASSERT_FALSE(before.is_null());

  Restart();
  const Task<Session> again = service().SignIn("owner@example.com", "secret-1");
  ASSERT_TRUE(again.Succeeded()) << again.Error().message;
  EXPECT_EQ(Read(again.Value(), room), before);
}

TEST_F(NotificationsTest, SubscribersOfOnePathShareOneValueAndUnsubscribingStops) {
  std::vector<services::backend::JsonValue> first, second;
  const std::uint64_t firstId = Record(room, first);
  Record(room, second);
  Write(owner, room + "/RoomState", "playing");
  service().Unsubscribe(firstId);
  Write(owner, room + "/RoomState", "waiting");

  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 2u);
  // This compares pointers, not contents, so it fails if each subscriber is given an equal copy of
  // its own.
  EXPECT_EQ(first[0], second[0]) << "built once per write and shared";
}

TEST_F(NotificationsTest, ASubscriptionNeedsReadAccess) {
  const Session other = SignUp("other@example.com");
  // The other account may not read the owner's usersdata, so no subscription is made and the sink
  // is never called.
  const services::backend::SubscribeResult refused =
      service().Subscribe(other.token, "usersdata/" + owner.account.uid,
                          [](const std::shared_ptr<const services::backend::Change>&) {});
  EXPECT_EQ(refused.id, 0u);
  EXPECT_NE(refused.error.find("Permission denied"), std::string::npos);
}

TEST_F(NotificationsTest, FaultInjection) {
  std::vector<services::backend::JsonValue> seen;
  Record(room, seen);

  // The fault is used up by one write: the next one to the same path succeeds, and it is the only
  // one of the two that the subscriber sees.
  service().FailNextWrite("disk on fire");
  Write(owner, room + "/RoomState", "playing", "disk on fire");
  Write(owner, room + "/RoomState", "ending");
  EXPECT_EQ(seen.size(), 1u);

  // While the service is silent, calls still return tasks, but these stay undone.
  service().SetSilent(true);
  const Task<> held = service().Write(owner.token, room + "/RoomState", "closed");
  const Task<services::backend::JsonValue> heldRead = service().Read(owner.token, room);
  const Task<Session> heldSignIn = service().SignIn("owner@example.com", "secret-1");
  EXPECT_FALSE(held.IsDone());
  EXPECT_FALSE(heldRead.IsDone());
  EXPECT_FALSE(heldSignIn.IsDone());
  service().SetSilent(false);
  // Ending the silence does not carry out the held write: the state is still the one stored before
  // it.
  EXPECT_EQ(Read(owner, room + "/RoomState"), "ending") << "a held write never took effect";
  EXPECT_EQ(seen.size(), 1u);

  Restart();
  // The restart settles the held tasks as cancelled failures, so nothing that waits on them is
  // left hanging.
  EXPECT_TRUE(held.Failed() && held.Error().cancelled) << "held work ends with the service";
  EXPECT_TRUE(heldRead.Error().cancelled);
}

// A server's subscribers hear of a write once it is in the database file,
// in write order, and never of one a crash could still take back.
TEST_F(NotificationsTest, NotifiedOnceStoredInWriteOrder) {
  services::backend::ServiceSettings settings = Settings();
  settings.notifyOnceStored = true;
  // The delay leaves a gap in which both writes are accepted but not yet stored. The check for an
  // empty vector has to fall within it.
  settings.persistDelay = std::chrono::milliseconds(200);
  Restart(settings);
  // The service was restarted with new settings, so the owner signs in again and the later writes
  // use the new token.
  owner = service().SignIn("owner@example.com", "secret-1").Value();
  std::vector<services::backend::JsonValue> seen;
  // Guards seen, since the sink may run on a thread other than the test's.
  std::mutex seenMutex;
  const services::backend::SubscribeResult subscribed = service().Subscribe(
      owner.token, room, [&](const std::shared_ptr<const services::backend::Change>& change) {
        std::lock_guard lock(seenMutex);
        seen.push_back(change->Value());
      });
  ASSERT_NE(subscribed.id, 0u);

  Write(owner, room + "/GameMoves/0", Json{{"Id", 0}});
  Write(owner, room + "/GameMoves/1", Json{{"Id", 1}});
  {
    // The lock ends with this block, before Flush. The sink takes the same mutex, so holding it
    // during the flush would block the very notifications the test waits for.
    std::lock_guard lock(seenMutex);
    EXPECT_TRUE(seen.empty()) << "told before the write was on disk";
  }
  ASSERT_TRUE(service().Flush());
  std::lock_guard lock(seenMutex);
  ASSERT_EQ(seen.size(), 2u);
  // Both writes were made before either was told, yet the first notification shows one move: each
  // carries the room as of its own write.
  EXPECT_EQ((*seen[0])["GameMoves"].size(), 1u);
  EXPECT_EQ((*seen[1])["GameMoves"].size(), 2u);
}

}  // namespace
}  // namespace vesk::testing
