#include <gtest/gtest.h>

#include <string>

#include "tests/services/backend/service_fixture.h"

namespace vesk::testing {
namespace {

class AccessRulesTest : public ServiceFixture {
 protected:
  AccessRulesTest() {
    owner = SignUp("owner@example.com");
    member = SignUp("member@example.com");
    outsider = SignUp("outsider@example.com");
    for (int i = 0; i < 3; ++i) fillers.push_back(SignUp("filler" + std::to_string(i) + "@x.org"));
  }

  // A room owned by owner that member has joined, as the app's flows leave it.
  std::string RoomWithTwo(const std::string& code) {
    Write(owner, "gameRooms/" + code, NewRoom(code, owner.account.uid));
    Join(member, code);
    return "gameRooms/" + code;
  }

  void Join(const Session& who, const std::string& code) {
    const std::string me = who.account.uid;
    Write(who, "gameRooms/" + code + "/Scores/" + me, Json{{"Score", 0}, {"Name", "x"}});
    Write(who, "gameRooms/" + code + "/Players/" + me, PlayerEntry(me));
  }

  Session owner, member, outsider;
  std::vector<Session> fillers;
};

TEST_F(AccessRulesTest, SingleWritesPassOrFailByWhoWritesWhere) {
  enum Setup { WAITING, PLAYING, FULL };
  enum Who { OWNER, MEMBER, OUTSIDER };
  struct Case {
    const char* name;
    Setup setup;
    Who who;
    std::string path;  // "{room}" stands for gameRooms/{code}, "{me}" for the writer
    Json value;        // null: a removal
    bool allowed;
  };
  const std::string in = "{room}";
  const Case cases[] = {
      {"own profile", WAITING, OWNER, "usersdata/{me}", Json{{"Username", "Mira"}}, true},
      {"another account's profile", WAITING, OUTSIDER, "usersdata/{owner}",
       Json{{"Username", "Evil"}}, false},
      {"the share text", WAITING, OWNER, "shareText", "Buy now", false},
      {"all rooms at once", WAITING, OWNER, "gameRooms", Json(), false},
      {"a taken code", WAITING, OUTSIDER, in, NewRoom("x", "{me}"), false},
      {"join a waiting room", WAITING, OUTSIDER, in + "/Players/{me}", PlayerEntry("{me}"), true},
      {"join with another Id", WAITING, OUTSIDER, in + "/Players/{me}", PlayerEntry("{owner}"),
       false},
      {"join a playing room", PLAYING, OUTSIDER, in + "/Players/{me}", PlayerEntry("{me}"), false},
      {"join a full room", FULL, OUTSIDER, in + "/Players/{me}", PlayerEntry("{me}"), false},
      {"own score before joining", PLAYING, OUTSIDER, in + "/Scores/{me}",
       Json{{"Score", 0}, {"Name", "x"}}, true},
      {"another's score from outside", WAITING, OUTSIDER, in + "/Scores/{owner}",
       Json{{"Score", 500}, {"Name", "x"}}, false},
      {"another's entry from outside", WAITING, OUTSIDER, in + "/Players/{owner}", Json(), false},
      {"moves from outside", PLAYING, OUTSIDER, in + "/GameMoves", Json::array({{{"Id", 0}}}),
       false},
      {"the owner from outside", WAITING, OUTSIDER, in + "/RoomOwner", "{me}", false},
      {"moves from a player", PLAYING, MEMBER, in + "/GameMoves", Json::array({{{"Id", 0}}}), true},
      {"the whole player map from a player", WAITING, OWNER, in + "/Players",
       Json{{"{owner}", PlayerEntry("{owner}")}}, true},
      {"the whole room from a player", WAITING, OWNER, in, NewRoom("x", "{me}"), false},
      {"removing a room with players", WAITING, OWNER, in, Json(), false},
      {"below a room that does not exist", WAITING, OUTSIDER, "gameRooms/99999999/Scores/{me}",
       Json{{"Score", 0}}, false},
  };
  int room = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string code = std::to_string(10000000 + ++room);
    const std::string roomPath = RoomWithTwo(code);
    if (c.setup == PLAYING) Write(owner, roomPath + "/RoomState", "playing");
    if (c.setup == FULL) {
      for (const Session& filler : fillers) Join(filler, code);
    }
    const Session& who = c.who == OWNER ? owner : c.who == MEMBER ? member : outsider;
    auto fill = [&](std::string text) {
      for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{room}", roomPath},
                                        {"{me}", who.account.uid},
                                        {"{owner}", owner.account.uid}}) {
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
          text.replace(at, mark.size(), value);
        }
      }
      return text;
    };
    const Json value = Json::parse(fill(c.value.dump()));
    const Json before = Read(owner, roomPath);
    Write(who, fill(c.path), value, c.allowed ? "" : "Permission denied");
    if (!c.allowed) {
      EXPECT_EQ(Read(owner, roomPath), before) << "a refused write changes nothing";
    }
  }
}

// Two devices writing the same move Id (one a notification behind) must not
// lose a move silently: the second is refused and the first stays.
TEST_F(AccessRulesTest, EveryMoveIdIsWrittenOnceUntilTheLogIsRemoved) {
  const std::string moves = RoomWithTwo("12345678") + "/GameMoves";
  const Json first{{"Id", 1}, {"Action", "PlayCard"}, {"CardId", 7}};
  Write(member, moves + "/0", Json{{"Id", 0}, {"Action", "StartGame"}});
  Write(member, moves + "/1", first);
  struct Case {
    const char* name;
    std::string path;
    Json value;
  };
  const Case refused[] = {
      {"the same Id again", moves + "/1", Json{{"Id", 1}, {"Action", "Draw1"}}},
      {"a field of a written move", moves + "/1/CardId", 9},
      {"a written move removed", moves + "/1", Json()},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    Write(owner, c.path, c.value, "Permission denied: a move Id is written once");
  }
  EXPECT_EQ(Read(owner, moves + "/1"), first);
  // The reset removes the whole log; the next game starts at move 0 again.
  Write(owner, moves, Json());
  Write(owner, moves + "/0", Json{{"Id", 0}, {"Action", "StartGame"}});
  EXPECT_EQ(Read(member, moves).size(), 1u);
}

TEST_F(AccessRulesTest, TheAppsRoomFlowsPass) {
  const std::string code = "12345678";
  const std::string room = "gameRooms/" + code;
  const std::string ownerId = owner.account.uid;
  const std::string memberId = member.account.uid;
  Write(outsider, room + "/Scores/" + outsider.account.uid, Json{{"Score", 0}},
        "Permission denied");  // no room yet

  RoomWithTwo(code);
  Join(outsider, code);

  // The owner leaves: its entry first, then it hands the room over.
  Write(owner, room + "/Players/" + ownerId, Json());
  Write(owner, room + "/RoomOwner", memberId);
  Write(owner, room + "/RoomOwner", ownerId, "Permission denied");  // not the owner any more
  EXPECT_EQ(Read(member, room + "/RoomOwner"), memberId);

  // Ex-players may no longer write inside; the room stays while someone is in it.
  Write(owner, room + "/RoomState", "closed", "Permission denied");
  Write(outsider, room + "/Players/" + outsider.account.uid, Json());
  Write(member, room, Json(), "Permission denied");

  // The last one out removes its entry, then the room.
  Write(member, room + "/Players/" + memberId, Json());
  Write(member, room, Json());
  EXPECT_TRUE(Read(member, room).is_null());
}

TEST_F(AccessRulesTest, ReadsNeedASessionAndStayOffOtherProfiles) {
  RoomWithTwo("12345678");
  Write(member, "usersdata/" + member.account.uid, Json{{"Username", "Tom"}});
  struct Case {
    const char* name;
    std::string token;
    std::string path;
    bool allowed;
  };
  const Case cases[] = {
      {"any room, signed in", outsider.token, "gameRooms/12345678", true},
      {"the share text", outsider.token, "shareText", true},
      {"own profile", member.token, "usersdata/" + member.account.uid, true},
      {"another profile", outsider.token, "usersdata/" + member.account.uid, false},
      {"every profile", member.token, "usersdata", false},
      {"the whole tree", member.token, "", false},
      {"a room, not signed in", "", "gameRooms/12345678", false},
      {"a room, signed out", "no-such-session", "gameRooms/12345678", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Task<services::backend::JsonValue> read = service().Read(c.token, c.path);
    EXPECT_EQ(read.Succeeded(), c.allowed) << read.Error().message;
    if (!c.allowed) {
      EXPECT_NE(read.Error().message.find("Permission denied"), std::string::npos);
    }
  }
  service().EndSession(member.token);
  Write(member, "usersdata/" + member.account.uid, Json{{"Username", "Tom"}}, "not signed in");
}

}  // namespace
}  // namespace vesk::testing
