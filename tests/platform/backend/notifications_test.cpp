/*
 * Checks how changes in a room reach the handlers subscribed to it. A client collects
 * notifications and runs handlers only when DeliverNotifications is called or, if it was given a
 * main thread, when the action it posted there runs. ClientNotificationsTest sets up a room with
 * an owner and a guest, and HeldMainThreadTest adds a client whose posted actions wait in a list.
 * The tests let the writes end first, then deliver, and compare what Seen recorded.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/backend/client_fixture.h"

namespace vesk::testing {
namespace {

using backend_client::ChangeEvent;
using backend_client::DatabaseReference;
using backend_client::SubscriptionToken;

// Keeps what a subscription's handler was given, as JSON text.
struct Seen {
  std::vector<std::string> snapshots;
  std::vector<std::string> errors;
  std::vector<std::thread::id> threads;

  // The handler keeps a pointer to this Seen, which must stay in place for as long as deliveries
  // may run. There is no lock, so one Seen belongs to one delivering thread at a time.
  std::function<void(const ChangeEvent&)> Handler() {
    return [this](const ChangeEvent& event) {
      threads.push_back(std::this_thread::get_id());
      if (event.error) errors.push_back(*event.error);
      if (event.snapshot) snapshots.push_back(event.snapshot->RawJson());
    };
  }
};

class ClientNotificationsTest : public ClientFixture {
 protected:
  ClientNotificationsTest()
      : owner(SignedInClient("owner@example.com")), guest(SignedInClient("guest@example.com")) {
    // The setup writes are waited for before a test subscribes, so they do not add to the
    // snapshots it counts.
    Wait(owner.Root().Child(roomPath).SetRawJsonValue(NewRoom(code, Uid(owner)).dump()));
    const DatabaseReference room = guest.Root().Child(roomPath);
    Wait(room.Child("Scores/" + Uid(guest)).SetRawJsonValue(R"({"Score":0,"Name":"Tom"})"));
    Wait(room.Child("Players/" + Uid(guest)).SetRawJsonValue(PlayerEntry(Uid(guest)).dump()));
  }

  const std::string code = "12345678";
  const std::string roomPath = "gameRooms/12345678";
  // Both refer to clients owned by clients_. They stay valid when more are added, because the
  // vector holds pointers and not the clients themselves.
  BackendClient& owner;
  BackendClient& guest;
};

// A main thread's queue as a host keeps it: actions wait until it drains.
struct HeldActions final : Executor {
  // Not locked, so look at it only while the client is idle or held.
  std::vector<std::function<void()>> actions;
  void Post(std::function<void()> action) override { actions.push_back(std::move(action)); }
  void Drain() {
    // Takes the list out before running it, so an action that posts another does not change the
    // vector being walked; the new one waits for the next Drain.
    auto ran = std::move(actions);
    actions.clear();
    for (auto& action : ran) action();
  }
};

// The owner's device with a main thread that holds what it is given,
// subscribed to the room.
class HeldMainThreadTest : public ClientNotificationsTest {
 protected:
  // The base fixture has already signed up the owner, so this client only signs in, with the
  // password SignedInClient uses. It is made after owner and guest and is thus the last in
  // clients_, which the tests rely on when they close it with pop_back.
  HeldMainThreadTest() : device(NewClient(&mainThread)), room(device.Root().Child(roomPath)) {
    Wait(device.SignInWithEmailAndPassword("owner@example.com", "secret-1"));
    room.Subscribe(seen.Handler());
  }
  // The clients go before the main thread they post to.
  ~HeldMainThreadTest() override { clients_.clear(); }

  // Declared before device, so that it exists when the client is given its address.
  HeldActions mainThread;
  BackendClient& device;
  const DatabaseReference room;
  Seen seen;
};

TEST_F(HeldMainThreadTest, GivenAMainThreadTheClientPostsOneDeliveryForWhatArrived) {
  room.Child("RoomState").SetValue(std::string("playing"));
  room.Child("RoomState").SetValue(std::string("ending"));
  // Both writes have ended and their notifications wait on the main thread.
  device.WaitUntilIdle();
  // One action stands for both changes; running it calls the handler twice, in write order.
  ASSERT_EQ(mainThread.actions.size(), 1u);
  EXPECT_TRUE(seen.snapshots.empty());
  mainThread.Drain();
  ASSERT_EQ(seen.snapshots.size(), 2u);
  EXPECT_EQ(Json::parse(seen.snapshots[0])["RoomState"], "playing");
  EXPECT_EQ(Json::parse(seen.snapshots[1])["RoomState"], "ending");

  room.Child("RoomState").SetValue(std::string("waiting"));
  device.WaitUntilIdle();
  // Draining the first action makes room for another: a new change is posted again.
  ASSERT_EQ(mainThread.actions.size(), 1u);
  // A delivery that runs after its client has gone delivers nothing.
  clients_.pop_back();
  // The client was destroyed by pop_back, so device must not be used from here on, and the action
  // left in the list has to notice by itself. The count stays at 2.
  mainThread.Drain();
  EXPECT_EQ(seen.snapshots.size(), 2u);
}

TEST_F(HeldMainThreadTest, AHeldClientStartsOperationsOnlyOnceReleasedOrClosed) {
  device.WaitUntilIdle();
  // The first call lets the work from the fixture's setup end; the second has nothing pending and
  // must still return true.
  EXPECT_TRUE(device.WaitUntilIdle()) << "nothing was left to wait for";

  device.HoldOperations(true);
  const Task<void> held = room.Child("RoomState").SetValue(std::string("playing"));
  // Ample time for a worker that is not held.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(held.IsDone());
  EXPECT_TRUE(mainThread.actions.empty());
  device.HoldOperations(false);
  device.WaitUntilIdle();
  EXPECT_TRUE(held.Succeeded());
  // The list was empty while the write was held, so this one action comes from its release.
  EXPECT_EQ(mainThread.actions.size(), 1u);

  // A host may run what is held itself, on its own thread, in order.
  device.HoldOperations(true);
  // Needs no lock, as the handlers are expected to run on this thread, inside RunHeldOperations.
  std::vector<std::thread::id> endedOn;
  for (const char* state : {"waiting", "playing"}) {
    room.Child("RoomState").SetValue(std::string(state)).OnDone([&](const Task<void>& done) {
      EXPECT_TRUE(done.Succeeded());
      endedOn.push_back(std::this_thread::get_id());
    });
  }
  EXPECT_TRUE(endedOn.empty());
  EXPECT_TRUE(device.RunHeldOperations());
  // Two entries with this thread's id: both writes ended here and neither on the worker.
  EXPECT_EQ(endedOn, (std::vector<std::thread::id>(2, std::this_thread::get_id())));
  EXPECT_FALSE(device.RunHeldOperations()) << "nothing was left";
  // Read through the owner's client, so the value comes from the service. "playing" was issued
  // second and must be the one that stays.
  EXPECT_EQ(Wait(owner.Root().Child(roomPath).Child("RoomState").GetValue()).Value().value,
            "playing");

  // Closing runs what is still held.
  const Task<void> last = room.Child("RoomState").SetValue(std::string("ending"));
  // Operations are still on hold from above, so only closing can have run this write. The task is
  // a copy of its own and can be read after the client has gone.
  clients_.pop_back();
  EXPECT_TRUE(last.Succeeded());
}

TEST_F(ClientNotificationsTest, DeliveredOnlyWhenAskedInWriteOrderOwnWritesIncluded) {
  Seen seen;
  const DatabaseReference room = owner.Root().Child(roomPath);
  room.Subscribe(seen.Handler());

  // Two move-list writes back to back, as a player's turn makes them.
  const DatabaseReference moves = room.Child("GameMoves/");
  // Not waited for: the client works in issue order, so once the second write has ended this one
  // has too.
  moves.SetRawJsonValue(R"([{"Id":0,"Action":"StartGame"}])");
  Wait(moves.SetRawJsonValue(R"([{"Id":0,"Action":"StartGame"},{"Id":1,"Action":"Draw1"}])"));
  EXPECT_TRUE(seen.snapshots.empty()) << "nothing runs before DeliverNotifications";

  owner.DeliverNotifications();
  // The two writes are not merged; each snapshot shows the list as its own write left it, with one
  // move and then with two.
  ASSERT_EQ(seen.snapshots.size(), 2u);
  const Json first = Json::parse(seen.snapshots[0]);
  const Json second = Json::parse(seen.snapshots[1]);
  ASSERT_TRUE(second["GameMoves"].is_array());
  EXPECT_EQ(first["GameMoves"].size(), 1u);
  EXPECT_EQ(second["GameMoves"].size(), 2u);
  EXPECT_EQ(second["GameMoves"][1]["Action"], "Draw1");
  // Handlers run on the thread that asks for delivery, not on the client's worker.
  for (const std::thread::id id : seen.threads) EXPECT_EQ(id, std::this_thread::get_id());

  owner.DeliverNotifications();
  EXPECT_EQ(seen.snapshots.size(), 2u) << "each notification runs once";
}

TEST_F(ClientNotificationsTest, TwoDevicesSeeTheSameSnapshotsInTheSameOrder) {
  Seen ownerSeen, guestSeen;
  owner.Root().Child(roomPath).Subscribe(ownerSeen.Handler());
  guest.Root().Child(roomPath).Subscribe(guestSeen.Handler());

  // Both devices write at once from their own workers.
  constexpr int kWrites = 40;
  // The devices write to different fields, so neither overwrites the other and each write changes
  // the room once.
  std::vector<Task<>> writes;
  for (int i = 0; i < kWrites; ++i) {
    writes.push_back(owner.Root()
                         .Child(roomPath + "/Players/" + Uid(owner) + "/AgoraID")
                         .SetValue(std::to_string(i)));
    writes.push_back(guest.Root()
                         .Child(roomPath + "/Scores/" + Uid(guest) + "/Score")
                         .SetValue(std::int64_t{i}));
  }
  for (const Task<>& write : writes) ASSERT_TRUE(Wait(write).Succeeded());
  // Each device delivers on a thread of its own and fills only its own Seen. The join has to come
  // before ownerSeen is read.
  std::thread ownerDevice([&] { owner.DeliverNotifications(); });
  guest.DeliverNotifications();
  ownerDevice.join();

  // 40 writes from each of two devices make 80 snapshots for each subscriber, its own writes
  // included.
  ASSERT_EQ(ownerSeen.snapshots.size(), 2u * kWrites);
  // How the two writers interleave may change from run to run, but both devices must see the same
  // sequence.
  EXPECT_EQ(ownerSeen.snapshots, guestSeen.snapshots);
  // The guest's last score is 39, and the final snapshot holds it whichever device wrote last.
  EXPECT_NE(ownerSeen.snapshots.back().find("\"Score\":39"), std::string::npos);
}

TEST_F(ClientNotificationsTest, UnsubscribedHandlersDoNotRun) {
  Seen kept, dropped, droppedDuringDelivery;
  const DatabaseReference room = owner.Root().Child(roomPath);
  room.Subscribe(kept.Handler());
  const SubscriptionToken early = room.Subscribe(dropped.Handler());
  // Declared before the handler that captures it and filled only afterwards. That handler is
  // subscribed first, so it runs first and drops the next one within the same delivery.
  SubscriptionToken late;
  room.Subscribe([&](const ChangeEvent&) { room.Unsubscribe(late); });
  late = room.Subscribe(droppedDuringDelivery.Handler());

  Wait(room.Child("RoomState").SetValue("playing"));
  // The change has already arrived and waits for delivery; unsubscribing now must still keep it
  // from the handler.
  room.Unsubscribe(early);
  owner.DeliverNotifications();
  EXPECT_EQ(kept.snapshots.size(), 1u);
  EXPECT_TRUE(dropped.snapshots.empty());
  EXPECT_TRUE(droppedDuringDelivery.snapshots.empty());

  Wait(room.Child("RoomState").SetValue("waiting"));
  owner.DeliverNotifications();
  EXPECT_EQ(kept.snapshots.size(), 2u);
  EXPECT_TRUE(dropped.snapshots.empty()) << "and nothing after";
}

TEST_F(ClientNotificationsTest, ARefusedSubscriptionReportsAnError) {
  Seen seen;
  // The guest asks for the owner's record. Subscribe itself does not report the refusal: it
  // reaches the handler as an event, through the same delivery as changes.
  guest.Root().Child("usersdata/" + Uid(owner)).Subscribe(seen.Handler());
  guest.DeliverNotifications();
  ASSERT_EQ(seen.errors.size(), 1u);
  EXPECT_NE(seen.errors[0].find("Permission denied"), std::string::npos);
  EXPECT_TRUE(seen.snapshots.empty());
}

TEST_F(ClientNotificationsTest, ARemovedRoomArrivesAsASnapshotWithoutValue) {
  Seen seen;
  owner.Root().Child(roomPath).Subscribe(seen.Handler());
  const DatabaseReference room = guest.Root().Child(roomPath);
  // Each player's entry is removed through that player's own client, and then the owner removes
  // the room. That makes three changes and three snapshots.
  Wait(room.Child("Players/" + Uid(guest)).RemoveValue());
  Wait(owner.Root().Child(roomPath + "/Players/" + Uid(owner)).RemoveValue());
  Wait(owner.Root().Child(roomPath).RemoveValue());
  owner.DeliverNotifications();
  ASSERT_EQ(seen.snapshots.size(), 3u);
  // The handler still gets a snapshot when the room is gone, and a snapshot without a value reads
  // as "null".
  EXPECT_EQ(seen.snapshots.back(), "null");
}

}  // namespace
}  // namespace vesk::testing
