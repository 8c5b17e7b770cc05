// The protocol's main road through the network: an account, writes,
// subscriptions whose notifications carry only what each write did (and
// rebuild the subtree exactly), reads, and answers in request order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/backend/json_tree.h"
#include "services/backend/stored_form.h"
#include "tests/server/server_fixture.h"

namespace vesk::testing {
namespace {

using services::backend::JsonTree;
using services::backend::TreePath;

// A path that does not parse gives the empty path without a word, so this is for the well-formed
// paths of these tests.
TreePath PathOf(const std::string& text) {
  std::string error;
  return services::backend::ParsePath(text, error).value_or(TreePath{});
}

class ProtocolFlowTest : public ServerFixture {
 protected:
  // Every test here begins with a running server and signs up its own devices.
  ProtocolFlowTest() { StartServer(); }
};

// One device subscribes to a room while the other writes below it, at it and above it. The first
// applies each notification to a copy of its own and compares that copy with a fresh read.
TEST_F(ProtocolFlowTest, NotificationsCarryEachWriteByItsPathAndRebuildTheSubtree) {
  Device mira = SignUp("mira@example.com");
  Device tom = SignUp("tom@example.com");
  EXPECT_EQ(mira.account["email"], "mira@example.com");
  EXPECT_EQ(mira.account["uid"].get<std::string>().size(), 28u);
  EXPECT_FALSE(mira.account["token"].get<std::string>().empty());
  const std::string room = "gameRooms/12345678";
  ASSERT_TRUE(Succeeded(mira->Ask(
      {{"op", "write"},
       {"path", room},
       {"value", {{"RoomName", "12345678"}, {"GameMoves", Json::array({{{"Id", 0}}})}}}})));

  const Json subscribed = mira->Ask({{"op", "subscribe"}, {"path", room}});
  ASSERT_TRUE(Succeeded(subscribed));
  EXPECT_EQ(subscribed["value"],
            Json({{"RoomName", "12345678"}, {"GameMoves", {{"0", {{"Id", 0}}}}}}))
      << "the subtree as it is stored: lists keyed 0..n-1";
  const std::uint64_t sub = subscribed["sub"];

  struct Case {
    const char* name;
    std::string path;  // written by the other device
    Json value;
    std::string notified;  // relative to the room
    Json stored;           // what the notification carries
  };
  // The order matters, as each case starts from what the last one left: Hand is written and then
  // removed, and the room is replaced by one with Scores, whose only child is then taken away.
  const Case cases[] = {
      {"below: one move", room + "/GameMoves/1", {{"Id", 1}}, "GameMoves/1", {{"Id", 1}}},
      {"below: a list, stored as an object",
       room + "/Hand",
       Json::array({5, 6}),
       "Hand",
       {{"0", 5}, {"1", 6}}},
      {"below: an empty object removes", room + "/Hand", Json::object(), "Hand", nullptr},
      {"at: the room itself",
       room,
       {{"RoomName", "x"}, {"Scores", {{"a", 1}}}},
       "",
       {{"RoomName", "x"}, {"Scores", {{"a", 1}}}}},
      {"below: the last child's removal takes its parent", room + "/Scores/a", nullptr, "Scores/a",
       nullptr},
      {"above: all rooms, this one among them",
       "gameRooms",
       {{"12345678", {{"RoomName", "y"}}}, {"87654321", {{"RoomName", "z"}}}},
       "",
       {{"RoomName", "y"}}},
  };
  // Starts from the subscription's answer and is changed by notifications alone, so one that left
  // something out would show in the next comparison.
  JsonTree kept;
  kept.Set(PathOf(room), subscribed["value"]);
  std::uint64_t seq = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Succeeded(tom->Ask({{"op", "write"}, {"path", c.path}, {"value", c.value}})));
    const std::optional<Json> notification = mira->NextPush();
    ASSERT_TRUE(notification);
    EXPECT_EQ((*notification)["sub"], sub);
    // The numbers start at 1 and rise by one for each write, also for one that removes or that
    // lands above the room.
    EXPECT_EQ((*notification)["seq"], ++seq);
    EXPECT_EQ((*notification)["path"], c.notified);
    EXPECT_EQ((*notification)["value"], c.stored);
    // What a client does with it: apply it to the subtree it keeps.
    const std::string at = c.notified.empty() ? room : room + "/" + c.notified;
    // A null removes. When Scores/a goes, the copy must drop the emptied Scores as the server
    // does, or it would differ from the read.
    kept.Set(PathOf(at), (*notification)["value"]);
    const Json read = mira->Ask({{"op", "read"}, {"path", room}});
    ASSERT_TRUE(Succeeded(read));
    // The room can be found after each case, since all of them leave it a RoomName.
    EXPECT_EQ(read["value"], services::backend::ToClient(*kept.Find(PathOf(room))))
        << "the kept subtree is what a read gives";
  }

  // Elsewhere: nothing. Unsubscribed: nothing more. The next answer to mira
  // comes after anything the writes would have sent her.
  ASSERT_TRUE(Succeeded(tom->Ask({{"op", "write"},
                                  {"path", "usersdata/" + tom.account["uid"].get<std::string>()},
                                  {"value", {{"Username", "Tom"}}}})));
  ASSERT_TRUE(Succeeded(mira->Ask({{"op", "unsubscribe"}, {"sub", sub}})));
  // Tom has his answer before mira reads, so the write was carried out while she was no longer
  // subscribed.
  ASSERT_TRUE(Succeeded(tom->Ask({{"op", "write"}, {"path", room + "/RoomName"}, {"value", "w"}})));
  const Json read = mira->Ask({{"op", "read"}, {"path", room + "/RoomName"}});
  EXPECT_EQ(read["exists"], true);
  EXPECT_EQ(read["value"], "w");
  EXPECT_FALSE(mira->NextPush(std::chrono::milliseconds(0)));
}

TEST_F(ProtocolFlowTest, RequestsSentAtOnceAreCarriedOutAndAnsweredInArrivalOrder) {
  Device mira = SignUp("mira@example.com");
  // A sign-in in the middle runs its password hash off the network threads;
  // what comes after it waits for it, answers included.
  std::vector<std::uint64_t> ids;
  // The place of the unknown operation among the requests: 8 writes, 8 reads and the sign-in come
  // before it, so it is 17.
  std::size_t unknown = 0;
  for (int i = 0; i < 10; ++i) {
    const std::string path = "scratch/" + std::to_string(i);
    ids.push_back(mira->Request({{"op", "write"}, {"path", path}, {"value", i}}));
    if (i == 4) {
      // Stands between the write and the read of scratch/4, so that read must wait for the sign-in
      // and still find the 4.
      ids.push_back(mira->Request(
          {{"op", "signIn"}, {"email", "mira@example.com"}, {"password", "secret-1"}}));
    }
    ids.push_back(mira->Request({{"op", "read"}, {"path", path}}));
    if (i == 7) {
      unknown = ids.size();
      ids.push_back(mira->Request({{"op", "noSuchOp"}}));
    }
  }
  std::vector<Json> answers;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Takes whatever message comes next and does not look for an id, which is what lets the loop
    // below check the order.
    const std::optional<Json> answer = mira->Next();
    ASSERT_TRUE(answer);
    answers.push_back(*answer);
  }
  int written = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(answers[i].dump());
    EXPECT_EQ(answers[i]["id"], ids[i]) << "answers come in request order";
    // Only the answers to reads carry this field. Their values must run from 0 to 9, the number
    // each path was given.
    if (answers[i].contains("exists")) {
      EXPECT_EQ(answers[i]["value"], written++);
    }
  }
  EXPECT_EQ(written, 10) << "each read sees the write before it";
  EXPECT_EQ(answers[unknown]["error"], "There is no operation \"noSuchOp\".");
}

TEST_F(ProtocolFlowTest, ManyWritesSentAtOnceAreAllAnsweredAndTold) {
  Device writer = SignUp("writer@example.com");
  Device follower = SignUp("follower@example.com");
  // Subscribed to the parent before the first write, so each of the 300 writes below it must be
  // told.
  const Json subscribed = follower->Ask({{"op", "subscribe"}, {"path", "log"}});
  ASSERT_EQ(subscribed["ok"], true) << subscribed.dump();
  constexpr int kWrites = 300;
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < kWrites; ++i) {
    // Nothing is read until all are sent, so answers and notifications pile up on both
    // connections.
    ids.push_back(writer->Request(
        {{"op", "write"}, {"path", "log/" + std::to_string(i)}, {"value", {{"Id", i}}}}));
  }
  for (int i = 0; i < kWrites; ++i) {
    const std::optional<Json> answer = writer->Next();
    ASSERT_TRUE(answer) << "no answer to write " << i;
    EXPECT_EQ((*answer)["id"], ids[static_cast<std::size_t>(i)]);
    EXPECT_EQ((*answer)["ok"], true) << answer->dump();
  }
  for (int i = 0; i < kWrites; ++i) {
    const std::optional<Json> told = follower->NextPush();
    ASSERT_TRUE(told) << "no notification of write " << i;
    // Counting from 1 to 300 without a gap shows that none was lost, doubled or merged with
    // another.
    EXPECT_EQ((*told)["seq"], i + 1);
  }
}

// The server frames its messages itself: every length a frame's header
// spells differently (under 126 bytes, up to 65,535, more), asked for at
// once so that they leave in one write, reaches the client whole.
TEST_F(ProtocolFlowTest, AnswersOfEveryFrameLengthSentTogetherArriveWhole) {
  Device mira = SignUp("mira@example.com");
  // Two halves of 40960 letters make 81920, past the 65,535 where the longest header begins.
  const std::string half(40 * 1024, 'h');
  // The 40 taken off 125 leave room for the answer's other fields, which brings the whole text
  // close to the first change of header.
  const std::vector<std::pair<std::string, Json>> values = {
      {"small", "s"},
      {"edge", std::string(125 - 40, 'e')},
      {"medium", std::string(1000, 'm')},
      {"large", Json{{"a", half}, {"b", half}}},
  };
  for (const auto& [path, value] : values) {
    // The large value is written as two children and read back as one object, so its answer is
    // longer than either write.
    if (value.is_object()) {
      for (const auto& [key, part] : value.items()) {
        ASSERT_EQ(mira->Ask({{"op", "write"}, {"path", path + "/" + key}, {"value", part}})["ok"],
                  true);
      }
    } else {
      ASSERT_EQ(mira->Ask({{"op", "write"}, {"path", path}, {"value", value}})["ok"], true);
    }
  }
  std::vector<std::uint64_t> ids;
  // All the reads go out before the first answer is taken, so the server can have several answers
  // waiting at once.
  for (const auto& [path, value] : values)
    ids.push_back(mira->Request({{"op", "read"}, {"path", path}}));
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::optional<Json> answer = mira->Next();
    ASSERT_TRUE(answer) << "no answer to the read of " << values[i].first;
    EXPECT_EQ((*answer)["id"], ids[i]);
    EXPECT_EQ((*answer)["value"], values[i].second) << values[i].first;
  }
}

TEST_F(ProtocolFlowTest, BadFieldsFailTheirRequestWithAReasonAndTheConnectionGoesOn) {
  Device mira = SignUp("mira@example.com");
  struct Case {
    Json request;
    std::string error;
  };
  // An empty error asks only that there is some text. The uid of -1 lies just below the range,
  // which ends at 4294967295, the largest 32-bit number.
  const Case cases[] = {
      {{{"op", "read"}}, "The request's \"path\" must be text."},
      {{{"op", "write"}, {"path", 7}, {"value", 1}}, "The request's \"path\" must be text."},
      {{{"op", "write"}, {"path", "a"}}, "A write needs a \"value\" (null removes)."},
      {{{"op", "writeJson"}, {"path", "a"}, {"json", "{nope"}}, ""},  // the service's text
      {{{"op", "write"}, {"path", "a/b.c"}, {"value", 1}}, ""},
      {{{"op", "unsubscribe"}, {"sub", "x"}}, "The request's \"sub\" must be a number."},
      {{{"op", "videoJoin"}, {"channel", "c"}, {"uid", -1}},
       "The request's \"uid\" must be a number from 0 to 4294967295."},
      {{{"op", 5}}, "A request needs an \"op\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.dump());
    // Each request is well formed as a message and gets its id from the client, so only the field
    // at fault can fail it; without an id the connection would be closed.
    const Json answer = mira->Ask(c.request);
    EXPECT_EQ(answer["ok"], false);
    ASSERT_TRUE(answer["error"].is_string());
    if (!c.error.empty()) {
      EXPECT_EQ(answer["error"], c.error);
    }
  }
  // The same connection still writes after all the failures, to a path that some of them named.
  EXPECT_TRUE(Succeeded(mira->Ask({{"op", "write"}, {"path", "a"}, {"value", 1}})));
}

}  // namespace
}  // namespace vesk::testing
