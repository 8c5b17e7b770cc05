/*
 * Checks the order of a client's database operations, the snapshots it reads, the writes it
 * refuses and what closing it does to pending work. Operations are issued at once and end later as
 * tasks, so the tests can queue many and wait afterwards. References and tasks are plain values
 * that may outlive their client, and the last test uses them after the client, and then the
 * service, has gone.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/backend/client_fixture.h"

namespace vesk::testing {
namespace {

using backend_client::DatabaseReference;
using backend_client::Snapshot;
using ClientDatabaseTest = ClientFixture;

TEST_F(ClientDatabaseTest, OperationsTakeEffectInIssueOrderOnOneWorker) {
  BackendClient& client = SignedInClient("mira@example.com");
  const DatabaseReference counter =
      client.Root().Child("usersdata").Child(Uid(client) + "/Counter");
  // Guards both lists, since a handler may run on the worker or on this thread.
  std::mutex mutex;
  std::vector<std::string> ended;
  std::vector<std::thread::id> threads;
  // A handler attached after its operation has ended runs at once on the
  // attaching thread; only the others tell which thread ends operations.
  const std::thread::id testThread = std::this_thread::get_id();
  auto record = [&](std::string what) {
    std::lock_guard lock(mutex);
    ended.push_back(std::move(what));
    if (std::this_thread::get_id() != testThread) threads.push_back(std::this_thread::get_id());
  };

  std::vector<Task<Snapshot>> reads;
  for (int i = 0; i < 50; ++i) {
    // Takes i by value: the loop has usually moved on when the handler runs.
    counter.SetValue(std::int64_t{i}).OnDone([&, i](const Task<>&) {
      record("set " + std::to_string(i));
    });
    // Issued without waiting for the write, so only the order of issue makes it right: read 7 must
    // give 7, neither the 6 before it nor the 8 after it.
    reads.push_back(counter.GetValue());
    reads.back().OnDone([&, i](const Task<Snapshot>&) { record("get " + std::to_string(i)); });
  }
  for (const Task<Snapshot>& read : reads) Wait(read);

  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(reads[i].Succeeded());
    EXPECT_EQ(reads[i].Value().value, i) << "each read sees the write issued just before it";
  }
  std::lock_guard lock(mutex);
  ASSERT_EQ(ended.size(), 100u);
  for (int i = 0; i < 50; ++i) {
    // Each round ends a write and then a read: "set 3" is entry 6 and "get 3" entry 7.
    EXPECT_EQ(ended[2 * i], "set " + std::to_string(i));
    EXPECT_EQ(ended[2 * i + 1], "get " + std::to_string(i));
  }
  // With no handler seen off the test thread, the loop below would pass without comparing
  // anything.
  ASSERT_FALSE(threads.empty());
  for (const std::thread::id id : threads) EXPECT_EQ(id, threads.front());
}

TEST_F(ClientDatabaseTest, SnapshotsAndRefusedWrites) {
  BackendClient& client = SignedInClient("mira@example.com");
  const std::string me = Uid(client);
  const DatabaseReference room = client.Root().Child("gameRooms/12345678");
  ASSERT_TRUE(Wait(room.SetRawJsonValue(NewRoom("12345678", me).dump())).Succeeded());

  const Task<Snapshot>& fresh = Wait(room.GetValue());
  ASSERT_TRUE(fresh.Succeeded()) << fresh.Error().message;
  EXPECT_TRUE(fresh.Value().exists);
  EXPECT_FALSE(fresh.Value().value.contains("GameMoves")) << "empty lists are not kept";
  EXPECT_FALSE(fresh.Value().value.contains("Games"));
  EXPECT_EQ(Json::parse(fresh.Value().RawJson())["RoomOwner"], me);

  // The trailing slash names the same place: what is written to "GameMoves/" is read back from
  // "GameMoves".
  Wait(room.Child("GameMoves/").SetRawJsonValue(R"([{"Id":0},{"Id":1}])"));
  const Task<Snapshot>& moves = Wait(room.Child("GameMoves").GetValue());
  EXPECT_EQ(moves.Value().value, Json::parse(R"([{"Id":0},{"Id":1}])"));

  const Task<Snapshot>& missing = Wait(room.Child("Games").GetValue());
  ASSERT_TRUE(missing.Succeeded());
  // Reading an absent value is a success with exists false, not an error.
  EXPECT_FALSE(missing.Value().exists);
  EXPECT_TRUE(missing.Value().value.is_null());
  EXPECT_EQ(missing.Value().RawJson(), "null");

  struct Case {
    const char* name;
    Task<> outcome;
    const char* fragment;
  };
  // Keys are checked in the JSON as well as in the path: the first case has its dot in the body,
  // the second its dollar in the path.
  const Case cases[] = {
      {"a key with a dot", room.Child("Scores").SetRawJsonValue(R"({"a.b":1})"), "Invalid key"},
      {"a path with a dollar", room.Child("Score$").SetValue(std::int64_t{1}), "Invalid key"},
      {"text that is not JSON", room.Child("Scores").SetRawJsonValue("{oops"), "Invalid JSON"},
      {"text that is not UTF-8", room.Child("Scores/x/Name").SetValue("bad \xff"),
       "not valid UTF-8"},
      {"the share text", client.Root().Child("shareText").SetValue("mine"), "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Wait(c.outcome).Failed());
    EXPECT_NE(c.outcome.Error().message.find(c.fragment), std::string::npos)
        << c.outcome.Error().message;
  }
  // The refused writes to Scores must have left nothing behind, not even in part.
  EXPECT_EQ(Wait(room.GetValue()).Value().value["Scores"], fresh.Value().value["Scores"]);

  // Whatever a snapshot holds, its text comes out without throwing.
  EXPECT_EQ((Snapshot{true, Json{{"Name", "caf\xc3"}}}.RawJson()),
            "{\"Name\":\"caf\xef\xbf\xbd\"}");
}

TEST_F(ClientDatabaseTest, ClosingFinishesIssuedWorkAndLaterUseFailsCleanly) {
  std::optional<DatabaseReference> kept;
  Task<> lastWrite;
  std::string me;
  {
    // Made here and not by NewClient, which would keep it in clients_ until the fixture ends; this
    // one closes with the block.
    BackendClient client(service());
    Wait(client.CreateUserWithEmailAndPassword("mira@example.com", "secret-1"));
    me = Uid(client);
    kept = client.Root().Child("usersdata/" + me);
    lastWrite = kept->SetRawJsonValue(R"({"Username":"Mira"})");
  }
  // Read without Wait, because the client's destructor has to have finished the write.
  EXPECT_TRUE(lastWrite.Succeeded()) << "issued before the client closed";
  // Once the client is gone the reference answers with a failed task, and Subscribe with an
  // invalid token.
  const Task<> late = kept->RemoveValue();
  ASSERT_TRUE(late.Failed());
  EXPECT_NE(late.Error().message.find("closed"), std::string::npos);
  EXPECT_FALSE(kept->Subscribe([](const backend_client::ChangeEvent&) {}).Valid());

  // A client closing with work held by a silent service does not wait for it.
  service().SetSilent(true);
  Task<Snapshot> held;
  {
    BackendClient client(service());
    held = client.Root().Child("shareText").GetValue();
  }
  EXPECT_FALSE(held.IsDone());
  // The service may go first here because this test put no client in clients_. Its end cancels the
  // held read, so a task does not stay open for good, and the reset in the fixture's destructor
  // then finds nothing to do.
  service_.reset();
  EXPECT_TRUE(held.Failed() && held.Error().cancelled);
}

}  // namespace
}  // namespace vesk::testing
