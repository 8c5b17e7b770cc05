// The game's database rules hold for a remote device as for an embedded
// one: hostile writes through the network are refused with the rules' own
// reasons and change nothing, and only the room's players follow it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "records/rules/room_rules.h"
#include "tests/records/rules/room_rules_fixture.h"
#include "tests/server/server_door.h"
#include "tests/server/server_fixture.h"
#include "tests/services/backend/room_json.h"

namespace vesk::testing {
namespace {

// The whole table of hostile writes, each sent by its writer's own
// connection and answered by the server.
INSTANTIATE_TEST_SUITE_P(ThroughTheServer, HostileWritesTest, ::testing::Values(&MakeServerDoor));

// Three signed-up devices stand in three relations to one room: the owner made it, the member has
// a score and a player entry in it, and the outsider has nothing there. The tests tell them apart
// only by these writes.
class RoomRulesOverNetworkTest : public ServerFixture {
 protected:
  RoomRulesOverNetworkTest() : ServerFixture(std::make_shared<RoomRules>()) {
    // The server must run before the sign-ups, and the owner's write of the room comes before the
    // member's writes below it.
    StartServer();
    owner = SignUp("owner@example.com");
    member = SignUp("member@example.com");
    outsider = SignUp("outsider@example.com");
    Write(owner, room, NewRoom(code, Uid(owner)));
    const std::string me = Uid(member);
    Write(member, room + "/Scores/" + me, {{"Score", 0}, {"Name", PlayerEntry(me)["Name"]}});
    Write(member, room + "/Players/" + me, PlayerEntry(me));
  }

  // Needs a device whose sign-up succeeded, as the const lookup does not check for a missing key.
  static std::string Uid(const Device& device) { return device.account["uid"]; }
  // Hands back the server's answer unjudged, so that a refusal is an ordinary result for a test to
  // look into.
  static Json Write(Device& device, const std::string& path, const Json& value) {
    return device->Ask({{"op", "write"}, {"path", path}, {"value", value}});
  }

  // Declared before room, whose initializer reads it: members are initialized in this order,
  // giving "gameRooms/10000001".
  const std::string code = "10000001";
  const std::string room = "gameRooms/" + code;
  // Destroyed before the base class's destructor stops the server, so the connections go first.
  Device owner, member, outsider;
};

TEST_F(RoomRulesOverNetworkTest, HostileWritesAreRefusedWithTheRulesReasonsAndChangeNothing) {
  enum Who { OWNER, MEMBER, OUTSIDER };
  struct Case {
    const char* name;
    Who who;
    std::string path;  // {room}, {owner}, {me}: filled in
    Json value;
    // Looked for anywhere in the error, so it need not be the whole text.
    std::string reason;
  };
  const Case cases[] = {
      {"another's score",
       MEMBER,
       "{room}/Scores/{owner}",
       {{"Score", 0}, {"Name", "x"}},
       "nothing may be written at this place of a room"},
      {"joining as someone else",
       OUTSIDER,
       "{room}/Players/{me}",
       {{"Name", "x"}, {"Id", "{owner}"}, {"AgoraID", "none"}, {"Active", false}},
       "a player's entry carries its own Id"},
      {"beginning from a player", MEMBER, "{room}/RoomState", "playing",
       "beginning a game: only the room's owner"},
      {"renaming the room", OWNER, "{room}/RoomName", "x",
       "nothing may be written at this place of a room"},
      {"a move in a waiting room",
       OWNER,
       "{room}/GameMoves/0",
       {{"Id", 0}, {"CardId", -1}, {"Action", "Draw1"}, {"Infos", ""}, {"InProgress", false}},
       "not while the room is \"waiting\""},
      {"removing a room with players", OWNER, "{room}", nullptr, "players are still in the room"},
      {"all rooms at once", OWNER, "gameRooms", nullptr, "nothing is writable here"},
      {"the share text", OWNER, "shareText", "Buy now", "read-only"},
      {"another account's profile",
       OUTSIDER,
       "usersdata/{owner}",
       {{"Username", "Evil"}},
       "an account writes only its own profile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A reference, since a Device owns its connection and cannot be copied.
    Device& who = c.who == OWNER ? owner : c.who == MEMBER ? member : outsider;
    // The mark {me} stands for the writer of the case at hand: for the outsider,
    // "{room}/Players/{me}" becomes "gameRooms/10000001/Players/" and the outsider's uid.
    auto fill = [&](std::string text) {
      for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{room}", room},
                                        {"{owner}", Uid(owner)},
                                        {"{me}", Uid(who)}}) {
        // Each search starts again at the front, so this ends only while an inserted value does
        // not contain its own mark.
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
          text.replace(at, mark.size(), value);
        }
      }
      return text;
    };
    // Read afresh for each case, so that a case is compared with the room just before its own
    // write.
    const Json before = member->Ask({{"op", "read"}, {"path", room}})["value"];
    // The value goes through text so that marks nested in it are filled in too, such as the Id in
    // a player's entry. A null comes back from this as null.
    const Json refused = Write(who, fill(c.path), Json::parse(fill(c.value.dump())));
    EXPECT_EQ(refused["ok"], false);
    // A missing error becomes an empty string, which fails the searches below instead of throwing.
    const std::string error = refused.value("error", "");
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(member->Ask({{"op", "read"}, {"path", room}})["value"], before) << "nothing changed";
  }
}

// The answer to a subscription already carries the room's value. The outsider's read goes over the
// same connection that was just refused the subscription.
TEST_F(RoomRulesOverNetworkTest, OnlyTheRoomsPlayersFollowItWhileAnOutsiderMayReadIt) {
  const Json followed = member->Ask({{"op", "subscribe"}, {"path", room}});
  ASSERT_TRUE(Succeeded(followed));
  EXPECT_EQ(followed["value"]["RoomName"], code);
  const Json refused = outsider->Ask({{"op", "subscribe"}, {"path", room}});
  EXPECT_EQ(refused["ok"], false);
  EXPECT_NE(refused.value("error", "").find("Permission denied"), std::string::npos);
  EXPECT_EQ(outsider->Ask({{"op", "read"}, {"path", room}})["value"]["RoomName"], code)
      << "what deciding to join needs";
}

// New accounts buy no new guesses: every account from one address counts
// toward the address's limit (here all of them come from 127.0.0.1).
TEST_F(RoomRulesOverNetworkTest, GuessingCodesIsHeldBackPerAddressAcrossAccounts) {
  // Both limits come from the default settings, so the loops below follow when these change.
  const int perAddress = RoomRulesSettings().missedRoomReadsPerMinutePerAddress;
  const int perAccount = RoomRulesSettings().missedRoomReadsPerMinute;
  // Hides the fixture's code. It goes up with each guess, so no place is asked for twice.
  int code = 90000000;
  int misses = 0;
  // A new account takes over once the last has used up its own limit, so that only the address's
  // count can run out. With limits of 5 and 12, say, three accounts would guess 5, 5 and 2 times.
  for (int account = 0; misses < perAddress; ++account) {
    Device guesser = SignUp("guesser" + std::to_string(account) + "@example.com");
    for (int i = 0; i < perAccount && misses < perAddress; ++i, ++misses) {
      const Json miss = guesser->Ask({{"op", "read"}, {"path", "gameRooms/" + std::to_string(code++)}});
      ASSERT_TRUE(Succeeded(miss)) << misses;
    }
  }
  // This account has no misses of its own, so a refusal can only come from the address's count.
  Device fresh = SignUp("fresh@example.com");
  const Json guess = fresh->Ask({{"op", "read"}, {"path", "gameRooms/" + std::to_string(code)}});
  EXPECT_EQ(guess["error"], kTooManyRoomAttempts) << "its first guess is one too many";
  // This room exists, yet the answer is the same as for a wrong guess.
  const Json held = fresh->Ask({{"op", "read"}, {"path", room}});
  EXPECT_EQ(held["error"], kTooManyRoomAttempts) << "and the address is held for a minute";
  const Json own = member->Ask({{"op", "read"}, {"path", room}});
  EXPECT_TRUE(Succeeded(own)) << "a player still reads its room";
}

}  // namespace
}  // namespace vesk::testing
