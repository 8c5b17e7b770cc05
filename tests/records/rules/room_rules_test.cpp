// The app's database rules against the embedded service: each hostile write
// of a table is refused with its reason and changes nothing, the app's own
// writes pass, moves go through the referee, reads show outsiders no deck,
// and guessing codes is slowed down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/records/rules/rules_fixture.h"

namespace vesk::testing {
namespace {

class RoomRulesTest : public RulesTest {
 protected:
  RoomRulesTest() {
    seatless = SignUp("seatless@example.com");
    for (int i = 0; i < 2; ++i) fillers.push_back(SignUp("filler" + std::to_string(i) + "@x.org"));
  }
  // Every room also holds a player who has no video uid, and so no seat.
  std::string Room(bool full = false) {
    const std::string code = WaitingRoom();
    Join(seatless, code);
    if (full) {
      for (const Session& filler : fillers) Join(filler, code);
    }
    return code;
  }

  Session seatless;
  std::vector<Session> fillers;
};

TEST_F(RoomRulesTest, EveryHostileWriteIsRefusedWithItsReasonAndChangesNothing) {
  enum Setup { WAITING, FULL, OWNER_LEFT, PLAYING, WON };
  enum Who { OWNER, MEMBER, OUTSIDER, SEATLESS, TURN, WAITER, WINNER, LOSER };
  struct Case {
    const char* name;
    Setup setup;
    Who who;
    // {room}: gameRooms/{code}; {me}, {owner}, {member}, {outsider}: account
    // ids; {name}: the writer's name in its score; {next}, {last}: move Ids.
    std::string path;
    std::string value;  // JSON text; "null" removes
    std::string reason;
  };
  const std::string move =
      R"({"Id":{next},"CardId":-1,"Action":"Draw1","Infos":"","InProgress":false})";
  auto card = [](const std::string& id, const std::string& action, const std::string& infos) {
    return R"({"Id":{next},"CardId":)" + id + R"(,"Action":")" + action + R"(","Infos":")" + infos +
           R"(","InProgress":false})";
  };
  const Case cases[] = {
      // Scores: members only, as an object, raised only by the winner's prize.
      {"an outsider's score in a playing room", PLAYING, OUTSIDER, "{room}/Scores/{me}",
       R"({"Score":0,"Name":"x"})", "the joiner's score: not while the room is \"playing\""},
      {"an outsider's score that is no object", WAITING, OUTSIDER, "{room}/Scores/{me}", "5",
       "a score entry is an object"},
      {"an outsider's score of text", WAITING, OUTSIDER, "{room}/Scores/{me}",
       R"({"Score":"9","Name":"x"})", "a score entry's \"Score\" is a 32-bit integer"},
      {"an outsider's score with more keys", WAITING, OUTSIDER, "{room}/Scores/{me}",
       R"({"Score":0,"Name":"x","Admin":true})", "a score entry holds no \"Admin\""},
      {"an outsider's score above 0", WAITING, OUTSIDER, "{room}/Scores/{me}",
       R"({"Score":500,"Name":"x"})", "a new score starts at 0"},
      {"an outsider's score in a full room", FULL, OUTSIDER, "{room}/Scores/{me}",
       R"({"Score":0,"Name":"x"})", "the room is full"},
      {"another's score", WAITING, MEMBER, "{room}/Scores/{owner}", R"({"Score":0,"Name":"x"})",
       "nothing may be written at this place of a room"},
      {"a player's own score mid-game", PLAYING, MEMBER, "{room}/Scores/{me}",
       R"({"Score":500,"Name":"{name}"})", "the winner's prize: only the winner of the game"},
      {"the loser's score", WON, LOSER, "{room}/Scores/{me}", R"({"Score":5,"Name":"{name}"})",
       "only the winner of the game"},
      {"the winner's score beyond the prize", WON, WINNER, "{room}/Scores/{me}",
       R"({"Score":99999,"Name":"{name}"})", "the winner's score grows by the prize of the game"},
      {"the winner's score under another name", WON, WINNER, "{room}/Scores/{me}",
       R"({"Score":1,"Name":"Evil"})", "a score keeps its name"},
      // Players: each its own entry, the owner's map only flips "Active".
      {"joining a playing room", PLAYING, OUTSIDER, "{room}/Players/{me}",
       R"({"Name":"x","Id":"{me}","AgoraID":"none","Active":false})",
       "joining: not while the room is \"playing\""},
      {"joining a full room", FULL, OUTSIDER, "{room}/Players/{me}",
       R"({"Name":"x","Id":"{me}","AgoraID":"none","Active":false})", "the room is full"},
      {"joining as someone else", WAITING, OUTSIDER, "{room}/Players/{me}",
       R"({"Name":"x","Id":"{owner}","AgoraID":"none","Active":false})",
       "a player's entry carries its own Id"},
      {"joining with a seat's uid", WAITING, OUTSIDER, "{room}/Players/{me}",
       R"({"Name":"x","Id":"{me}","AgoraID":"1001","Active":false})",
       "a new player has no video uid yet"},
      {"a player entry that is no object", WAITING, OUTSIDER, "{room}/Players/{me}", "7",
       "a player entry is an object"},
      {"removing another player", WAITING, MEMBER, "{room}/Players/{owner}", "null",
       "nothing may be written at this place of a room"},
      {"a player renamed", WAITING, MEMBER, "{room}/Players/{me}",
       R"({"Name":"Evil","Id":"{me}","AgoraID":"2002","Active":false})",
       "a player keeps the name it joined with"},
      {"another player's video uid", PLAYING, SEATLESS, "{room}/Players/{me}",
       R"({"Name":"{name}","Id":"{me}","AgoraID":"1001","Active":true})",
       "another player has this video uid"},
      {"a video uid that is no number", WAITING, SEATLESS, "{room}/Players/{me}",
       R"({"Name":"{name}","Id":"{me}","AgoraID":"07","Active":false})",
       "a video uid is \"none\" or a number"},
      {"the player map from a player", WAITING, MEMBER, "{room}/Players", "{players}",
       "only the room's owner"},
      {"the player map without a player", WAITING, OWNER, "{room}/Players",
       R"({"{owner}":{"Name":"Mira","Id":"{owner}","AgoraID":"1001","Active":true}})",
       "the map holds the room's players, no more and no fewer"},
      {"the player map mid-game", PLAYING, MEMBER, "{room}/Players", "{players}",
       "only the room's owner or the winner of the game"},
      // The owner: handed over by the owner that has left, to a player.
      {"taking the room", WAITING, MEMBER, "{room}/RoomOwner", R"("{me}")",
       "only the room's owner, once it has left"},
      {"handing over while staying", WAITING, OWNER, "{room}/RoomOwner", R"("{member}")",
       "only the room's owner, once it has left"},
      {"handing over to an outsider", OWNER_LEFT, OWNER, "{room}/RoomOwner", R"("{outsider}")",
       "the room goes to one of its players"},
      // The state as the app moves it.
      {"a state of no game", WAITING, OWNER, "{room}/RoomState", R"("party")",
       "the app never writes this value here"},
      {"beginning from a player", WAITING, MEMBER, "{room}/RoomState", R"("playing")",
       "beginning a game: only the room's owner"},
      {"beginning again mid-game", PLAYING, OWNER, "{room}/RoomState", R"("playing")",
       "not while the room is \"playing\""},
      {"resetting a game from a player", PLAYING, MEMBER, "{room}/RoomState", R"("waiting")",
       "resetting the room: only the room's owner or the winner of the game"},
      {"closing from a player", PLAYING, MEMBER, "{room}/RoomState", R"("closed")",
       "closing the room: only the room's owner"},
      {"renaming the room", WAITING, OWNER, "{room}/RoomName", R"("x")",
       "nothing may be written at this place of a room"},
      // The history: the winner's result and count, once.
      {"a result from a player mid-game", PLAYING, MEMBER, "{room}/Games",
       R"({"0":{"Score":5,"Name":"x"}})", "recording the game: only the winner of the game"},
      {"the winner's result beyond the prize", WON, WINNER, "{room}/Games",
       R"({"0":{"Score":99999,"Name":"x"}})", "a game's result is its prize"},
      {"two results at once", WON, WINNER, "{room}/Games",
       R"({"0":{"Score":5,"Name":"x"},"1":{"Score":5,"Name":"x"}})",
       "the games list grows by the one game just played"},
      {"the game count from a player", PLAYING, MEMBER, "{room}/GamesPlayed", "1",
       "counting the game: only the winner of the game"},
      {"the game count by two", WON, WINNER, "{room}/GamesPlayed", "2",
       "the game count grows by one"},
      // The log: written one move at a time, by the referee's leave.
      {"a move from outside", PLAYING, OUTSIDER, "{room}/GameMoves/{next}", move,
       "a move: only a player of the room"},
      {"a move from a player without a seat", PLAYING, SEATLESS, "{room}/GameMoves/{next}", move,
       "the writer has no seat in this game"},
      {"a move for the player whose turn it is", PLAYING, WAITER, "{room}/GameMoves/{next}", move,
       "not a legal move: it is not this seat's turn"},
      {"a move out of order", PLAYING, TURN, "{room}/GameMoves/{next+1}",
       R"({"Id":{next+1},"CardId":-1,"Action":"Draw1","Infos":"","InProgress":false})",
       "moves are written in order: the next is move 1"},
      {"a move under a taken Id", PLAYING, TURN, "{room}/GameMoves/{last}",
       R"({"Id":{last},"CardId":-1,"Action":"Draw1","Infos":"","InProgress":false})",
       "a move Id is written once"},
      {"a move whose Id is not its place", PLAYING, TURN, "{room}/GameMoves/{next}",
       R"({"Id":7,"CardId":-1,"Action":"Draw1","Infos":"","InProgress":false})",
       "a move's Id is its place in the log"},
      {"a start mid-game", PLAYING, OWNER, "{room}/GameMoves/{next}",
       card("0", "StartGame", "1001,2002-{deck}"),
       "a game starts as the first move of an empty log"},
      {"a card that matches nothing", PLAYING, TURN, "{room}/GameMoves/{next}",
       card("51", "PlayCard", ""), "card 51 matches neither colour nor value"},
      {"a card the player does not hold", PLAYING, TURN, "{room}/GameMoves/{next}",
       card("26", "PlayCard", ""), "does not hold card 26"},
      {"a black card without its colour", PLAYING, TURN, "{room}/GameMoves/{next}",
       card("104", "PlayCard", ""), "a black card is logged as the face of its chosen colour"},
      {"a pass nobody asked for", PLAYING, TURN, "{room}/GameMoves/{next}",
       card("-1", "SkippedTurn", ""), "a player passes only when skipped or after drawing"},
      {"a fixed draw of two", PLAYING, TURN, "{room}/GameMoves/{next}",
       card("-1", "Draw2AndSkipTurn", ""), "a stacked draw is taken whole"},
      {"a stack nobody stacked", PLAYING, TURN, "{room}/GameMoves/{next}",
       card("-1", "DrawCardsAndSkipTurn", ""), "no draw is stacked"},
      {"a draw with a card", PLAYING, TURN, "{room}/GameMoves/{next}", card("5", "Draw1", ""),
       "a move without a card carries CardId -1 and no Infos"},
      {"a move of no game", PLAYING, TURN, "{room}/GameMoves/{next}", card("-1", "Fly", ""),
       "\"Fly\" is no move of the game"},
      {"a move without Infos", PLAYING, TURN, "{room}/GameMoves/{next}",
       R"({"Id":{next},"CardId":-1,"Action":"Draw1"})", "a move holds \"Infos\""},
      {"a move after the end", WON, WINNER, "{room}/GameMoves/{next}", move,
       "no game is being played"},
      {"a move in a waiting room", WAITING, OWNER, "{room}/GameMoves/0", move,
       "not while the room is \"waiting\""},
      {"a field of a move", PLAYING, TURN, "{room}/GameMoves/{last}/CardId", "5",
       "nothing may be written at this place of a room"},
      {"the last move taken back", PLAYING, TURN, "{room}/GameMoves/{last}", "null",
       "this is never removed"},
      {"the log removed mid-game", PLAYING, OWNER, "{room}/GameMoves", "null",
       "the reset's removal of the log: not while the room is \"playing\""},
      {"the log written whole", PLAYING, TURN, "{room}/GameMoves",
       R"({"0":{"Id":0,"CardId":-1,"Action":"Draw1","Infos":""}})", "this is only ever removed"},
      // Continuing after the leaderboard: each player its own, after the
      // game just counted, in the waiting room.
      {"a continue mid-game", PLAYING, MEMBER, "{room}/Continued/{me}", "0",
       "continuing after the leaderboard: not while the room is \"playing\""},
      {"a continue from outside", WAITING, OUTSIDER, "{room}/Continued/{me}", "0",
       "continuing after the leaderboard: only a player of the room"},
      {"another player's continue", WAITING, MEMBER, "{room}/Continued/{owner}", "0",
       "nothing may be written at this place of a room"},
      {"a continue before any game", WAITING, MEMBER, "{room}/Continued/{me}", "0",
       "a player continues after the game just counted, 0"},
      {"a continue ahead of the count", WAITING, MEMBER, "{room}/Continued/{me}", "1",
       "a player continues after the game just counted, 0"},
      {"a continue of text", WAITING, MEMBER, "{room}/Continued/{me}", R"("1")",
       "a player continues after the game just counted, 0"},
      {"every continue at once", WAITING, OWNER, "{room}/Continued", R"({"{owner}":1})",
       "nothing may be written at this place of a room"},
      // The room as a whole.
      {"a taken code", WAITING, OUTSIDER, "{room}",
       R"({"RoomName":"{code}","Players":{"{me}":{"Name":"x","Id":"{me}","AgoraID":"none","Active":false}},"RoomOwner":"{me}","RoomState":"waiting","Scores":{"{me}":{"Score":0,"Name":"x"}}})",
       "this room code is taken"},
      {"a new room owned by another", WAITING, OUTSIDER, "gameRooms/99999999",
       R"({"RoomName":"99999999","Players":{"{me}":{"Name":"x","Id":"{me}","AgoraID":"none","Active":false}},"RoomOwner":"{owner}","RoomState":"waiting","Scores":{"{me}":{"Score":0,"Name":"x"}}})",
       "a new room is waiting, owned by its writer"},
      {"a new room with a head start", WAITING, OUTSIDER, "gameRooms/99999999",
       R"({"RoomName":"99999999","Players":{"{me}":{"Name":"x","Id":"{me}","AgoraID":"none","Active":false}},"RoomOwner":"{me}","RoomState":"waiting","Scores":{"{me}":{"Score":900,"Name":"x"}}})",
       "a new room starts at 0 points and 0 games"},
      {"removing a room with players", WAITING, OWNER, "{room}", "null",
       "players are still in the room"},
      {"below a room that does not exist", WAITING, OUTSIDER, "gameRooms/99999999/Scores/{me}",
       R"({"Score":0,"Name":"x"})", "no room exists under this code"},
      {"all rooms at once", WAITING, OWNER, "gameRooms", "null", "nothing is writable here"},
      {"the share text", WAITING, OWNER, "shareText", R"("Buy now")", "read-only"},
      {"another account's profile", WAITING, OUTSIDER, "usersdata/{owner}",
       R"({"Username":"Evil"})", "an account writes only its own profile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string code = Room(c.setup == FULL);
    if (c.setup == PLAYING || c.setup == WON) {
      Deal(code, {13, 1, 2, 3, 4, 51, 104}, {26, 27, 28, 29, 30, 31, 32}, 17);
    }
    if (c.setup == WON) {
      while (table_.InPlay()) WriteMove(TurnSession(), code, NextLegalMove(table_, moves_));
    }
    if (c.setup == OWNER_LEFT) {
      Write(owner, RoomPath(code) + "/Players/" + owner.account.uid, Json());
    }
    auto writer = [&]() -> const Session& {
      switch (c.who) {
        case OWNER:
          return owner;
        case MEMBER:
          return member;
        case OUTSIDER:
          return outsider;
        case SEATLESS:
          return seatless;
        case TURN:
          return TurnSession();
        case WAITER:
          return WaiterSession();
        case WINNER:
          return Winner();
        case LOSER:
          return Loser();
      }
      return outsider;
    };
    const Session& who = writer();
    const Json players = Read(member, RoomPath(code) + "/Players");
    const Json score = Read(member, RoomPath(code) + "/Scores/" + who.account.uid);
    const std::string name = score.is_object() ? score.value("Name", "") : "";
    std::string deck;
    for (std::int32_t id = 0; id < kDeckSize; ++id) deck += (id ? "," : "") + std::to_string(id);
    auto fill = [&](std::string text) {
      const std::pair<std::string, std::string> marks[] = {
          {"{room}", RoomPath(code)},
          {"{code}", code},
          {"{me}", who.account.uid},
          {"{owner}", owner.account.uid},
          {"{member}", member.account.uid},
          {"{outsider}", outsider.account.uid},
          {"{name}", name},
          {"{next+1}", std::to_string(moves_ + 1)},
          {"{next}", std::to_string(moves_)},
          {"{last}", std::to_string(moves_ - 1)},
          {"{deck}", deck},
          {"{players}", players.dump()},
      };
      for (const auto& [mark, value] : marks) {
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
          text.replace(at, mark.size(), value);
        }
      }
      return text;
    };
    const Json before = Read(member, RoomPath(code));
    Write(who, fill(c.path), Json::parse(fill(c.value)), c.reason);
    EXPECT_EQ(Read(member, RoomPath(code)), before) << "a refused write changes nothing";
  }
}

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
