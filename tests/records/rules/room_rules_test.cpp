// The app's database rules against the embedded service: the hostile writes
// of hostile_writes_test.cpp are refused, the app's own writes pass, moves go
// through the referee, reads show outsiders no deck, and guessing codes is
// slowed down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/records/rules/room_rules_fixture.h"

namespace vesk::testing {
namespace {

INSTANTIATE_TEST_SUITE_P(OnTheService, HostileWritesTest, ::testing::Values(MakeDoor{nullptr}));

// The writes of the app's flows, in the app's order, pass; where a flow's
// write may only happen once a game, the second is refused.
TEST_F(RoomRulesTest, TheAppsFlowsPassInTheirOrderAndAGamesEndIsRecordedOnce) {
  const std::string code = Room();
  const std::string room = RoomPath(code);
  for (int game = 0; game < 2; ++game) {
    SCOPED_TRACE("game " + std::to_string(game + 1));
    Deal(code, {13, 1, 2, 3, 4, 51, 104}, {26, 27, 28, 29, 30, 31, 32}, 17);
    while (table_.InPlay()) WriteMove(TurnSession(), code, NextLegalMove(table_, moves_));
    Write(owner, room + "/RoomState", "ending");

    const Session& winner = Winner();
    const std::string me = winner.account.uid;
    const Json games = Read(member, room + "/Games");
    const Json score = Read(member, room + "/Scores/" + me);
    const std::int32_t played = Read(member, room + "/GamesPlayed").get<std::int32_t>();
    Json moreGames = games.is_array() ? games : Json::array();
    moreGames.push_back({{"Score", Prize()}, {"Name", score["Name"]}});
    Json more = score;
    more["Score"] = score["Score"].get<std::int32_t>() + Prize();
    Write(winner, room + "/Games", moreGames);
    Write(winner, room + "/Scores/" + me, more);
    Write(winner, room + "/GamesPlayed", played + 1);
    // Once is enough.
    Json again = moreGames;
    again.push_back(moreGames.back());
    Write(winner, room + "/Games", again, "this game is recorded");
    more["Score"] = more["Score"].get<std::int32_t>() + Prize();
    Write(winner, room + "/Scores/" + me, more, "the prize of this game is paid");
    Write(winner, room + "/GamesPlayed", played + 2, "this game is counted");

    // The winner's reset.
    Json players = Read(winner, room + "/Players");
    for (auto& [id, player] : players.items()) player["Active"] = false;
    Write(winner, room + "/Players", players);
    Write(winner, room + "/RoomState", "waiting");
    Write(winner, room + "/GameMoves", Json());
    EXPECT_EQ(rules_->LiveGames(), 0u) << "the table goes with its log";
    // Everybody continues after the leaderboard of the game just counted.
    for (const Session* player : {&owner, &member}) {
      Write(*player, room + "/Continued/" + player->account.uid, played + 1);
      Write(*player, room + "/Continued/" + player->account.uid, played,
            "a player continues after the game just counted");
    }
  }
  // A game that ends without a winner: the owner resets it.
  Deal(code, {13, 1, 2, 3, 4, 51, 104}, {26, 27, 28, 29, 30, 31, 32}, 17);
  Write(owner, room + "/RoomState", "ending");
  Json players = Read(owner, room + "/Players");
  for (auto& [id, player] : players.items()) player["Active"] = false;
  Write(member, room + "/Players", players, "only the room's owner or the winner of the game");
  Write(owner, room + "/Players", players);
  Write(owner, room + "/RoomState", "waiting");
  Write(owner, room + "/GameMoves", Json());

  // The owner leaves and hands over; the others leave, the last removes it.
  Write(owner, room + "/Players/" + owner.account.uid, Json());
  Write(owner, room + "/RoomOwner", member.account.uid);
  Write(owner, room + "/RoomOwner", owner.account.uid, "only the room's owner, once it has left");
  Write(member, room + "/RoomState", "closed");
  Write(seatless, room + "/Players/" + seatless.account.uid, Json());
  Write(member, room, Json(), "players are still in the room");
  Write(member, room + "/Players/" + member.account.uid, Json());
  Write(member, room, Json());
  Write(outsider, room, Json());  // a room that is gone: nothing to remove
  EXPECT_TRUE(Read(member, room).is_null());
}

// Without a referee the rules cannot know who won: the end of a game is
// held to the room's state and to shapes, and moves only to their shape and
// a free Id.
class RulesWithoutRefereeTest : public RulesTest {
 protected:
  RulesWithoutRefereeTest() : RulesTest(RoomRulesSettings{.referee = false}) {}
};

TEST_F(RulesWithoutRefereeTest, MovesKeepTheirShapeAndIdsAndScoresOnlyGrowInAGame) {
  const std::string code = WaitingRoom();
  const std::string room = RoomPath(code);
  Write(member, room + "/Scores/" + member.account.uid, Json{{"Score", 1}, {"Name", "x"}},
        "the joiner's score: only an account that is not in the room");
  Deal(code, {13, 1, 2, 3, 4, 51, 104}, {26, 27, 28, 29, 30, 31, 32}, 17);
  // Anything of a move's shape, by any player, once per Id.
  WriteMove(member, code, GameAction(1, 51, "PlayCard", ""));
  WriteMove(owner, code, GameAction(1, -1, "Draw1", ""), "a move Id is written once");
  WriteMove(owner, code, GameAction(5, 999, "Fly", ""));
  Write(owner, room + "/GameMoves/2", Json{{"Id", 2}}, "a move holds \"CardId\"");

  const Json score = Read(member, room + "/Scores/" + member.account.uid);
  Json more = score;
  more["Score"] = 40;
  Write(member, room + "/Scores/" + member.account.uid, more);
  more["Score"] = 39;
  Write(member, room + "/Scores/" + member.account.uid, more, "a score never shrinks");
  Write(member, room + "/Games", Json::array({{{"Score", 40}, {"Name", "x"}}}));
  Write(member, room + "/GamesPlayed", 1);
  Write(outsider, room + "/GamesPlayed", 2, "only the winner of the game");
}

TEST_F(RoomRulesTest, AnOutsiderReadsARoomWithoutItsLogAndFollowsNone) {
  const std::string code = Room();
  const std::string room = RoomPath(code);
  Deal(code, {13, 1, 2, 3, 4, 51, 104}, {26, 27, 28, 29, 30, 31, 32}, 17);
  Write(member, "usersdata/" + member.account.uid, Json{{"Username", "Tom"}});

  const Json full = Read(member, room);
  ASSERT_TRUE(full.contains("GameMoves"));
  Json withoutLog = full;
  withoutLog.erase("GameMoves");
  EXPECT_EQ(Read(outsider, room), withoutLog) << "all a join check needs, and no deck";
  EXPECT_EQ(Read(seatless, room), full) << "a player without a seat is a player";

  struct Case {
    const char* name;
    const Session* who;
    std::string path;
    bool readable;
    bool followable;
  };
  const Session nobody;
  const Case cases[] = {
      {"a room by a player", &member, room, true, true},
      {"inside a room by a player", &member, room + "/GameMoves", true, true},
      {"a room by an outsider", &outsider, room, true, false},
      {"inside a room by an outsider", &outsider, room + "/GameMoves", false, false},
      {"the players by an outsider", &outsider, room + "/Players", false, false},
      {"every room", &member, "gameRooms", false, false},
      {"the share text", &outsider, "shareText", true, true},
      {"own profile", &member, "usersdata/" + member.account.uid, true, true},
      {"another profile", &outsider, "usersdata/" + member.account.uid, false, false},
      {"every profile", &member, "usersdata", false, false},
      {"the whole tree", &member, "", false, false},
      {"a room, not signed in", &nobody, room, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Task<services::backend::JsonValue> read = service().Read(c.who->token, c.path);
    EXPECT_EQ(read.Succeeded(), c.readable) << read.Error().message;
    if (!c.readable) {
      EXPECT_NE(read.Error().message.find("Permission denied"), std::string::npos);
    }
    const services::backend::SubscribeResult followed = service().Subscribe(
        c.who->token, c.path, [](const std::shared_ptr<const services::backend::Change>&) {});
    EXPECT_EQ(followed.id != 0, c.followable) << followed.error;
    if (!c.followable) {
      EXPECT_NE(followed.error.find("Permission denied"), std::string::npos);
    }
    if (followed.id != 0) service().Unsubscribe(followed.id);
  }
}

TEST_F(RoomRulesTest, GuessingCodesIsHeldBackForAMinuteAfterTenMisses) {
  const std::string room = RoomPath(Room());
  auto read = [&](const Session& who, const std::string& path) {
    return service().Read(who.token, path);
  };
  for (int i = 0; i < 10; ++i) {
    const Task<services::backend::JsonValue> miss =
        read(outsider, "gameRooms/9000000" + std::to_string(i));
    ASSERT_TRUE(miss.Succeeded()) << i << ": " << miss.Error().message;
    EXPECT_EQ(miss.Value(), nullptr);
    now_ += std::chrono::seconds(5);
  }
  // The eleventh within a minute, and every room the account is not in
  // until the minute is over.
  const Task<services::backend::JsonValue> eleventh = read(outsider, "gameRooms/90000010");
  ASSERT_TRUE(eleventh.Failed());
  EXPECT_EQ(eleventh.Error().message, kTooManyRoomAttempts);
  now_ += std::chrono::seconds(59);
  EXPECT_EQ(read(outsider, room).Error().message, kTooManyRoomAttempts);
  EXPECT_TRUE(read(member, room).Succeeded()) << "a player reads its room";
  EXPECT_TRUE(read(member, "gameRooms/90000011").Succeeded()) << "other accounts are not held";
  EXPECT_TRUE(read(outsider, "usersdata/" + outsider.account.uid).Succeeded());

  now_ += std::chrono::seconds(1);
  EXPECT_TRUE(read(outsider, room).Succeeded()) << "a minute later";
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(read(outsider, "gameRooms/9100000" + std::to_string(i)).Succeeded()) << i;
  }
  // Misses spread wider than a minute never add up to eleven.
  now_ += std::chrono::seconds(61);
  for (int i = 0; i < 30; ++i) {
    EXPECT_TRUE(read(outsider, "gameRooms/92000000").Succeeded()) << i;
    now_ += std::chrono::seconds(7);
  }
}

// After a restart the referee meets the room without a table: it replays
// the stored log once and goes on refereeing from where the game stood.
TEST_F(RoomRulesTest, TheRefereeRebuildsAGameFromItsStoredLog) {
  const std::string code = Room();
  Deal(code, {13, 1, 2, 3, 4, 51, 104}, {26, 27, 28, 29, 30, 31, 32}, 17);
  for (int i = 0; i < 6; ++i) WriteMove(TurnSession(), code, NextLegalMove(table_, moves_));
  service().Flush();
  auto settings = Settings();
  auto fresh = std::make_shared<RoomRules>();
  settings.rules = fresh;
  Restart(settings);
  EXPECT_EQ(fresh->LiveGames(), 0u);
  for (Session* who : {&owner, &member}) {
    const Task<Session> again = service().SignIn(who->account.email, "secret-1");
    ASSERT_TRUE(again.Succeeded()) << again.Error().message;
    *who = again.Value();
  }

  WriteMove(WaiterSession(), code, NextLegalMove(table_, moves_), "it is not this seat's turn");
  EXPECT_EQ(fresh->LiveGames(), 1u);
  while (table_.InPlay()) WriteMove(TurnSession(), code, NextLegalMove(table_, moves_));
  const Json score = Read(member, RoomPath(code) + "/Scores/" + Winner().account.uid);
  Json more = score;
  more["Score"] = score["Score"].get<std::int32_t>() + Prize();
  Write(Winner(), RoomPath(code) + "/Scores/" + Winner().account.uid, more);
}

}  // namespace
}  // namespace vesk::testing
