// Every hostile write of the table is refused with its reason and changes
// nothing: writes of scores, players, the room's state and fields, and moves
// the referee turns down, by owners, players, outsiders and seatless players
// of rooms in each state.
#include <gtest/gtest.h>

#include <string>

#include "tests/records/rules/room_rules_fixture.h"

namespace vesk::testing {
namespace {

// Runs a table of forbidden writes, each row against a freshly made room. A row names the state to
// bring the room to, the session that writes, and a path and JSON value with marks such as {me} in
// them. The loop builds the room first, since the writer and several marks depend on the cards
// dealt and the moves played. It then fills the marks, sends the write with the reason it expects,
// and compares the room with a copy read just before.
TEST_P(HostileWritesTest, EveryHostileWriteIsRefusedWithItsReasonAndChangesNothing) {
  // The loop turns these into rooms step by step: FULL adds the fixture's fillers, OWNER_LEFT
  // removes the owner's player entry, PLAYING deals a game, and WON deals the same game and plays
  // it to its end. WAITING gets no step of its own.
  enum Setup { WAITING, FULL, OWNER_LEFT, PLAYING, WON };
  // The first four are fixed accounts, while the last four are looked up from the table once the
  // room is set up. So TURN and WAITER go with PLAYING rows, and WINNER and LOSER with WON rows.
  enum Who { OWNER, MEMBER, OUTSIDER, SEATLESS, TURN, WAITER, WINNER, LOSER };
  struct Case {
    const char* name;
    Setup setup;
    Who who;
    // {room}: gameRooms/{code}; {me}, {owner}, {member}, {outsider}: account
    // ids; {name}: the writer's name in its score; {next}, {last}: move Ids.
    std::string path;
    // Kept as text because marks also stand in keys and in place of bare numbers, as in
    // "Id":{next}, which is no JSON until it is filled.
    std::string value;  // JSON text; "null" removes
    // Ties the row to one rule. A bare refusal would not show that the intended rule turned the
    // write down and not some other one.
    std::string reason;
  };
  // A well-formed Draw1 for the next place in the log, shared by rows where the writer or the
  // room's state is wrong and not the move itself.
  const std::string move =
      R"({"Id":{next},"CardId":-1,"Action":"Draw1","Infos":"","InProgress":false})";
  // Builds a move by joining text, so id ends up as a bare number and infos can carry a mark of
  // its own, as {deck} does in the row that starts a game mid-game. Nothing is escaped, so the
  // arguments must hold no quotes or backslashes.
  auto card = [](const std::string& id, const std::string& action, const std::string& infos) {
    return R"({"Id":{next},"CardId":)" + id + R"(,"Action":")" + action + R"(","Infos":")" + infos +
           R"(","InProgress":false})";
  };
  // A new row should be right in all but the one thing it tests, since the reason depends on which
  // check turns the write down first. The move out of order, for example, uses {next+1} both as
  // place and as Id: with one move logged both are 2, so they agree and only the order is wrong.
  // Another row writes Id 7 at place 1, where the place is right and the Id is not.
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
  // The sessions and the fixture's table_ and moves_ are shared by all rows, but the room is new
  // each time, so what a row does to its room is not seen by later rows.
  for (const Case& c : cases) {
    // Puts the row's name on any failure raised in this round, also inside helpers, where the line
    // alone would be the same for every row.
    SCOPED_TRACE(c.name);
    // Fillers join for FULL rows alone. In the other rows a place is still free, so a bad join
    // gets past the check for a full room and meets the rule it is meant to meet.
    const std::string code = Room(c.setup == FULL);
    if (c.setup == PLAYING || c.setup == WON) {
      // The rows about cards lean on these hands: 51 and 104 are in the first list, 26 is in the
      // second. The player whose turn it is must hold the first two, so that they are refused as
      // plays and not as missing cards, and must lack 26, so that it is refused as not held.
      // Changing the numbers can change the reason those rows get.
      Deal(code, {13, 1, 2, 3, 4, 51, 104}, {26, 27, 28, 29, 30, 31, 32}, 17);
    }
    // Plays the game out through the same rules, each move written by the player whose turn it is,
    // until the table is no longer in play. The room's state is not written afterwards, so these
    // rows meet the room between the last move and the app's "ending".
    if (c.setup == WON) {
      while (table_.InPlay()) WriteMove(TurnSession(), code, NextLegalMove(table_, moves_));
    }
    // Only the player entry goes; nothing here changes RoomOwner. The condition of having left is
    // then met, so the handover to an outsider is refused for its target. The row "handing over
    // while staying" is the reverse: a proper target, but an owner who is still a player.
    if (c.setup == OWNER_LEFT) {
      Write(owner, RoomPath(code) + "/Players/" + owner.account.uid, Json());
    }
    // Has to run after the setup above, because the last four choices ask the table, whose answers
    // change with the moves written. The explicit return type hands back a reference; without it
    // the lambda would return a copy of the session.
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
      // Reached only if who holds a value outside the enum, but needed so that every path returns;
      // running off the end would be undefined behaviour.
      return outsider;
    };
    const Session& who = writer();
    // Read as member, who is in the room in each setup, since an outsider may not read below a
    // room. Filled in for {players}, it gives the map back unchanged, so those rows are refused
    // for who writes and not for what is written.
    const Json players = Read(member, RoomPath(code) + "/Players");
    const Json score = Read(member, RoomPath(code) + "/Scores/" + who.account.uid);
    // An outsider has no score in the room, so its name stays empty, and value() may be called on
    // an object only. The rows that use {name} are written by players; keeping the stored name
    // stops a changed name from being the cause of the refusal.
    const std::string name = score.is_object() ? score.value("Name", "") : "";
    std::string deck;
    // Gives "0,1,2" and so on up to kDeckSize - 1, with a comma before each id but the first, as 0
    // counts as false. The start mid-game thus carries a deck with each card once, and the log
    // already begun is what is wrong with it.
    for (std::int32_t id = 0; id < kDeckSize; ++id) deck += (id ? "," : "") + std::to_string(id);
    // Takes its text by value, so the row itself stays unchanged. A mark missing from the list is
    // left standing, and in a value it then either breaks the parse or is sent as plain text.
    auto fill = [&](std::string text) {
      // With the one move of the deal logged, moves_ is 1, so {last} is 0, {next} is 1 and
      // {next+1} is 2. The closing brace belongs to the mark, so a search for {next} does not hit
      // {next+1}.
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
        // Replaces every occurrence, as {me} stands several times in the value of a whole room.
        // The search restarts at the front after each replacement, so it ends only if no
        // replacement contains its own mark.
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
          text.replace(at, mark.size(), value);
        }
      }
      return text;
    };
    // Taken after the setup and just before the write, so the setup's own writes do not count as
    // changes. As member is a player, the copy holds the log of moves too.
    const Json before = Read(member, RoomPath(code));
    // Marks are filled before parsing, and the text "null" parses to the null value, the same
    // removal that Json() asks for in the OWNER_LEFT step.
    Write(who, fill(c.path), Json::parse(fill(c.value)), c.reason);
    // Compares the whole room, so a side effect away from the written path shows too. For rows
    // that aim outside it, such as shareText or the code 99999999, the expected reason given to
    // Write carries the check.
    EXPECT_EQ(Read(member, RoomPath(code)), before) << "a refused write changes nothing";
  }
}

}  // namespace
}  // namespace vesk::testing
