/*
 * Checks how room and profile records pass between C++ values and JSON: the exact text written,
 * what reading tolerates, and whether a fault costs a field, an entry or the whole record. Many
 * room tests take StoredRoom, change a part of it and pass it to the fixture's Read, which wraps
 * it as a Snapshot, hands it to RoomModelFromSnapshot and leaves warnings and the error in
 * members. Other tests cover the positions OrderedMap keeps and the way CurrentRoom hands whole
 * records from one thread to another.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "records/current_room.h"
#include "records/record_json.h"
#include "records/room_from_snapshot.h"
#include "platform/engine/log.h"

namespace vesk {
namespace {

using nlohmann::ordered_json;

// A null value stands for a place with nothing stored, so exists turns false for it; the deleted
// room case relies on that.
backend_client::Snapshot SnapshotOf(const ordered_json& value) {
  backend_client::Snapshot snapshot;
  snapshot.exists = !value.is_null();
  snapshot.value = value;
  return snapshot;
}

ordered_json Player(const std::string& id, const std::string& name) {
  return {{"Id", id}, {"Name", name}, {"AgoraID", "none"}, {"Active", false}};
}

// A whole room as the database hands it back.
ordered_json StoredRoom() {
  // GameMoves and Continued are absent, so tests that need them add their own. The one finished
  // game makes each successful read of this room log one warning, which the tests that count
  // warnings must include.
  return {
      {"RoomName", "01234567"},
      {"Players", {{"ACC_A", Player("ACC_A", "Mira")}, {"ACC_B", Player("ACC_B", "Tom")}}},
      {"RoomOwner", "ACC_A"},
      {"RoomState", "playing"},
      {"Scores",
       {{"ACC_A", {{"Score", 87}, {"Name", "Mira"}}}, {"ACC_B", {{"Score", 0}, {"Name", "Tom"}}}}},
      {"GamesPlayed", 1},
      {"Games", {{{"Score", 87}, {"Name", "Mira"}}}}};
}

class RoomFromSnapshotTest : public ::testing::Test {
 protected:
  // Only warnings are kept, so lines of other levels do not disturb the counts.
  RoomFromSnapshotTest() {
    log_.SetSink([this](const engine::LogLine& line) {
      if (line.level == engine::LogLevel::Warning) warnings_.push_back(line.text);
    });
  }

  // Clears the error but not the warnings: those add up over several reads, and a test that wants
  // the warnings of one read alone must clear them first.
  std::optional<RoomModel> Read(const ordered_json& value) {
    error_.clear();
    return RoomModelFromSnapshot(SnapshotOf(value), log_, error_);
  }

  engine::Log log_{"records"};
  std::vector<std::string> warnings_;
  std::string error_;
};

// The comparison is on text, not on parsed JSON, so a changed field order fails here even where
// the values are equal.
TEST(RecordJsonTest, WritesEveryFieldInFieldOrder) {
  RoomModel room;
  room.RoomName = "01234567";
  room.Players.Set("ACC_A", PlayersData("ACC_A", "Mira", "3456", true));
  room.GameMoves.emplace_back(0, 0, "StartGame", "deal");
  room.RoomOwner = "ACC_A";
  room.Scores.Set("ACC_A", PlayerScoreData(87, "Mira"));
  room.GamesPlayed = 1;
  room.Games.emplace_back(87, "Mira");
  room.Continued.Set("ACC_A", 1);

  EXPECT_EQ(JsonText(room),
            R"({"RoomName":"01234567",)"
            R"("Players":{"ACC_A":{"Id":"ACC_A","Name":"Mira","AgoraID":"3456","Active":true}},)"
            R"("GameMoves":[{"Id":0,"CardId":0,"Action":"StartGame","Infos":"deal",)"
            R"("InProgress":false}],)"
            R"("RoomOwner":"ACC_A","RoomState":"waiting",)"
            R"("Scores":{"ACC_A":{"Score":87,"Name":"Mira"}},)"
            R"("GamesPlayed":1,"Games":[{"Score":87,"Name":"Mira"}],"Continued":{"ACC_A":1}})");
  // Empty containers are written out as {} and [] rather than left out, although reading accepts a
  // room without them.
  EXPECT_EQ(JsonText(RoomModel()),
            R"({"RoomName":"00000000","Players":{},"GameMoves":[],"RoomOwner":"",)"
            R"("RoomState":"waiting","Scores":{},"GamesPlayed":0,"Games":[],"Continued":{}})");
  // A negative count is written as it stands; writing does not clamp.
  EXPECT_EQ(JsonText(userProfile("Mira", 2, -1)),
            R"({"Username":"Mira","GamesWon":2,"GamesLost":-1})");
}

TEST_F(RoomFromSnapshotTest, ReadsBackWhatWasWritten) {
  RoomModel room("76543210", "ACC_B", "ending", {}, {}, {{12, "Tom"}, {3, "Mira"}},
                 {{0, 0, "StartGame", "x"}, {1, 12, "PlayCard", ""}}, 2);
  // ACC_B goes in before ACC_A, against alphabetical order, so a step that sorted the keys on the
  // way would show in the check of the first key below.
  room.Players.Set("ACC_B", PlayersData("ACC_B", "Tom", "5678", true));
  room.Players.Set("ACC_A", PlayersData("ACC_A", "Mira", "none", false));
  room.Scores.Set("ACC_B", PlayerScoreData(12, "Tom"));
  room.Scores.Set("ACC_A", PlayerScoreData(3, "Mira"));
  room.Continued.Set("ACC_B", 2);

  auto read = Read(ToJson(room));
  ASSERT_TRUE(read) << error_;
  EXPECT_EQ(*read, room);
  EXPECT_EQ(read->Players.begin()->first, "ACC_B");
}

TEST_F(RoomFromSnapshotTest, AbsentContainersAreEmptyAndOnlyPresentGamesAreLogged) {
  // The three texts given here are the ones a room cannot do without; everything else falls back
  // to empty or 0.
  auto read = Read({{"RoomName", "01234567"}, {"RoomOwner", "ACC_A"}, {"RoomState", "waiting"}});
  ASSERT_TRUE(read) << error_;
  EXPECT_TRUE(read->Players.empty());
  EXPECT_TRUE(read->Scores.empty());
  EXPECT_TRUE(read->Games.empty());
  EXPECT_TRUE(read->GameMoves.empty());
  EXPECT_EQ(read->GamesPlayed, 0);
  EXPECT_TRUE(warnings_.empty());

  // The first read left no warning, so the single one counted now comes from this room's Games,
  // and it quotes them as JSON.
  ASSERT_TRUE(Read(StoredRoom())) << error_;
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find(R"([{"Score":87,"Name":"Mira"}])"), std::string::npos);
}

TEST_F(RoomFromSnapshotTest, IntegersReadLeniently) {
  struct Case {
    ordered_json stored;
    std::int32_t read;
  };
  // Whole numbers count, also as text with spaces around them or one plus sign. Everything else
  // gives 0: 12.5 is not cut to 12, and 2147483648, one past the largest 32-bit value, does not
  // wrap to a negative number.
  const std::vector<Case> cases = {
      {3, 3},
      {"3", 3},
      {" -7 ", -7},
      {"+5", 5},
      {12.5, 0},
      {"12.5", 0},
      {"abc", 0},
      {"", 0},
      {true, 0},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {4294967296, 0},
      {"-2147483648", -2147483648LL},
      {"+-1", 0},
  };
  // The same value goes into three places at once, since all three must follow the same rule.
  for (const auto& test : cases) {
    auto stored = StoredRoom();
    stored["GamesPlayed"] = test.stored;
    stored["Scores"]["ACC_A"]["Score"] = test.stored;
    stored["Games"][0]["Score"] = test.stored;
    auto read = Read(stored);
    ASSERT_TRUE(read) << test.stored.dump() << ": " << error_;
    EXPECT_EQ(read->GamesPlayed, test.read) << test.stored.dump();
    EXPECT_EQ(read->Scores.Find("ACC_A")->Score, test.read) << test.stored.dump();
    EXPECT_EQ(read->Games[0].Score, test.read) << test.stored.dump();
  }
}

// Each player writes its own continue: one that is no game count is left
// out with a warning, and not even a "Continued" of the wrong kind fails the room.
TEST_F(RoomFromSnapshotTest, ContinuesAreGameCountsAndAnyOtherIsLeftOut) {
  auto stored = StoredRoom();
  // Stricter than the other integers: "3" as text would read as 3 in GamesPlayed but is left out
  // here. Of the six entries 3 and 0 stay, while the text, the negative, the fraction and the
  // value beyond 32 bits go.
  stored["Continued"] = {{"ACC_A", 3},   {"ACC_B", "3"},         {"ACC_C", -1},
                         {"ACC_D", 2.5}, {"ACC_E", 4294967296LL}, {"ACC_F", 0}};
  auto read = Read(stored);
  ASSERT_TRUE(read) << error_;
  std::vector<std::pair<std::string, std::int32_t>> continued(read->Continued.begin(),
                                                               read->Continued.end());
  EXPECT_EQ(continued, (std::vector<std::pair<std::string, std::int32_t>>{{"ACC_A", 3}, {"ACC_F", 0}}));
  EXPECT_EQ(warnings_.size(), 1u + 4u);  // the games line, and one per entry left out

  // A text where a map belongs empties Continued, whereas the same mistake in Players or Scores
  // refuses the room.
  stored["Continued"] = "everybody";
  read = Read(stored);
  ASSERT_TRUE(read) << error_;
  EXPECT_TRUE(read->Continued.empty());
}

TEST_F(RoomFromSnapshotTest, MovesComeBackInOrderAndNotInProgress) {
  auto stored = StoredRoom();
  for (int i = 0; i < 5; ++i) {
    // The first push_back turns the absent GameMoves into a list. Each move is stored as in
    // progress, so the false expected below must come from the reading, not from the stored value.
    stored["GameMoves"].push_back({{"Id", i},
                                   {"CardId", i == 0 ? 0 : 10 + i},
                                   {"Action", i == 0 ? "StartGame" : "PlayCard"},
                                   {"Infos", "i" + std::to_string(i)},
                                   {"InProgress", true}});
  }
  auto read = Read(stored);
  ASSERT_TRUE(read) << error_;
  ASSERT_EQ(read->GameMoves.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    const GameAction& move = read->GameMoves[i];
    EXPECT_EQ(move.Id, i);
    EXPECT_EQ(move.Infos, "i" + std::to_string(i));
    EXPECT_FALSE(move.InProgress);
  }
  // Card 13 is 10 + 3 from the loop above.
  EXPECT_EQ(read->GameMoves[3], GameAction(3, 13, "PlayCard", "i3"));
}

TEST_F(RoomFromSnapshotTest, PlayersAreKeyedByIdInStoredOrder) {
  auto stored = StoredRoom();
  // The stored keys differ from the Ids and neither list is alphabetical, so the expected ZED, AMY
  // shows both rules: the map is keyed by Id, and it keeps the stored order.
  stored["Players"] = {{"key-z", Player("ZED", "Zed")}, {"key-a", Player("AMY", "Amy")}};
  auto read = Read(stored);
  ASSERT_TRUE(read) << error_;
  std::vector<std::string> keys;
  for (const auto& [key, player] : read->Players) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"ZED", "AMY"}));
  EXPECT_EQ(read->Players.Find("AMY")->Name, "Amy");
}

TEST_F(RoomFromSnapshotTest, RoomsWithoutTheirOwnKeysGiveNoRecord) {
  struct Case {
    const char* what;
    ordered_json stored;
  };
  auto without = [](const char* key) {
    auto stored = StoredRoom();
    stored.erase(key);
    return stored;
  };
  auto withValue = [](const char* key, ordered_json value) {
    auto stored = StoredRoom();
    stored[key] = std::move(value);
    return stored;
  };
  // The move is complete, so the case that uses it can fail only because GameMoves is an object
  // instead of a list.
  auto move = ordered_json{{"Id", 0}, {"CardId", 0}, {"Action", "StartGame"}, {"Infos", ""}};

  // A room is refused when it is missing, lacks its name, owner or state, or holds a container of
  // the wrong kind. Faults inside a container's entries are milder; the next test has those.
  const std::vector<Case> cases = {
      {"deleted room", nullptr},
      {"not an object", "a room"},
      {"no RoomName", without("RoomName")},
      {"no RoomOwner", without("RoomOwner")},
      {"no RoomState", without("RoomState")},
      {"Players as a list", withValue("Players", ordered_json::array({Player("ACC_A", "M")}))},
      {"Scores as a text", withValue("Scores", "none")},
      {"Games as an object", withValue("Games", {{"first", {{"Score", 1}, {"Name", "M"}}}})},
      {"GameMoves as an object", withValue("GameMoves", {{"first", move}})},
  };
  for (const auto& test : cases) {
    EXPECT_FALSE(Read(test.stored)) << test.what;
    // Read clears the error first, so a text found here belongs to this case and not to the one
    // before.
    EXPECT_FALSE(error_.empty()) << test.what;
  }
}

// Every account writes its own entries; one that does not read must not cost
// the others the room. A move that does not read keeps its place, so the
// log's positions still match the Ids of the moves after it.
TEST_F(RoomFromSnapshotTest, EntriesThatDoNotReadAreSkippedWithAWarning) {
  // damage spoils the stored JSON, and expect makes the matching loss in the record read from the
  // undamaged room. warned is the middle of the log line, without the room name and the full stop.
  struct Case {
    std::string what;
    std::function<void(ordered_json&)> damage;
    std::function<void(RoomModel&)> expect;
    std::string warned;
  };
  auto stored = StoredRoom();
  // Three moves, so that one follows the damaged move 1 and would show a shift of positions; the
  // second game result below serves the same end for Games.
  stored["GameMoves"] =
      ordered_json::array({{{"Id", 0}, {"CardId", 0}, {"Action", "StartGame"}, {"Infos", "deal"}},
                           {{"Id", 1}, {"CardId", 12}, {"Action", "PlayCard"}, {"Infos", ""}},
                           {{"Id", 2}, {"CardId", -1}, {"Action", "Draw1"}, {"Infos", ""}}});
  stored["Games"].push_back({{"Score", 3}, {"Name", "Tom"}});
  // The undamaged reading is the yardstick: each case must differ from it by its own loss and by
  // nothing else.
  std::optional<RoomModel> whole = Read(stored);
  ASSERT_TRUE(whole) << error_;

  // Wraps a change to Tom's entry alone as a change to the whole room.
  auto playerB = [](std::function<void(ordered_json&)> change) {
    return [change](ordered_json& room) { change(room["Players"]["ACC_B"]); };
  };
  auto withoutB = [](RoomModel& room) { room.Players.Erase("ACC_B"); };
  // Stands in for an unreadable move 1: it carries its position as Id, with card -1 and no action.
  // Dropping the move instead would put the move with Id 2 at index 1.
  const GameAction noMove(1, -1, "", "");
  std::vector<Case> cases = {
      {"player not an object", [](ordered_json& room) { room["Players"]["ACC_B"] = "Tom"; },
       withoutB, "the player entry \"ACC_B\", as it is not an object"},
      {"Active as text", playerB([](ordered_json& entry) { entry["Active"] = "true"; }), withoutB,
       "the player entry \"ACC_B\", as its \"Active\" is not a boolean"},
      {"an entry carrying another's Id",
       playerB([](ordered_json& entry) { entry["Id"] = "ACC_A"; }), withoutB,
       "the player entry \"ACC_B\", as its Id is the key of another entry"},
      {"an impostor stored before the entry it names",
       [](ordered_json& room) {
         // The object is rebuilt because a new key would land at the end, and the impostor has to
         // come first. If the first entry to claim an Id won, "Fake" would take ACC_A; the entry
         // stored under its own Id must win, so nothing is lost from the expected room.
         auto players = ordered_json::object();
         players["ACC_X"] = Player("ACC_A", "Fake");
         for (const auto& [key, entry] : room["Players"].items()) players[key] = entry;
         room["Players"] = players;
       },
       [](RoomModel&) {}, "the player entry \"ACC_X\", as its Id is the key of another entry"},
      {"two entries with one Id, neither under it",
       [](ordered_json& room) {
         // With no entry stored under the Id ZED, the order decides: k1 keeps it and k2 is
         // skipped.
         room["Players"] = {{"k1", Player("ZED", "Zed")}, {"k2", Player("ZED", "Other")}};
       },
       [](RoomModel& room) {
         room.Players = {};
         room.Players.Set("ZED", PlayersData("ZED", "Zed", "none", false));
       },
       "the player entry \"k2\", as an earlier entry carries its Id"},
      {"score not an object", [](ordered_json& room) { room["Scores"]["ACC_B"] = 5; },
       [](RoomModel& room) { room.Scores.Erase("ACC_B"); },
       "the score entry \"ACC_B\", as it is not an object"},
      {"game result not an object", [](ordered_json& room) { room["Games"][0] = "junk"; },
       [](RoomModel& room) { room.Games.erase(room.Games.begin()); },
       "the game result 0, as it is not an object"},
      {"move not an object", [](ordered_json& room) { room["GameMoves"][1] = 7; },
       [noMove](RoomModel& room) { room.GameMoves[1] = noMove; }, "move 1, as it is not an object"},
  };
  for (const char* key : {"Name", "Id", "AgoraID", "Active"}) {
    cases.push_back({std::string("player without ") + key,
                     playerB([key](ordered_json& entry) { entry.erase(key); }), withoutB,
                     std::string("the player entry \"ACC_B\", as it has no \"") + key + "\""});
  }
  for (const char* key : {"Name", "Score"}) {
    cases.push_back({std::string("score without ") + key,
                     [key](ordered_json& room) { room["Scores"]["ACC_A"].erase(key); },
                     [](RoomModel& room) { room.Scores.Erase("ACC_A"); },
                     std::string("the score entry \"ACC_A\", as it has no \"") + key + "\""});
    cases.push_back({std::string("game result without ") + key,
                     [key](ordered_json& room) { room["Games"][1].erase(key); },
                     [](RoomModel& room) { room.Games.pop_back(); },
                     std::string("the game result 1, as it has no \"") + key + "\""});
  }
  for (const char* key : {"Id", "CardId", "Action", "Infos"}) {
    cases.push_back({std::string("move without ") + key,
                     [key](ordered_json& room) { room["GameMoves"][1].erase(key); },
                     [noMove](RoomModel& room) { room.GameMoves[1] = noMove; },
                     std::string("move 1, as it has no \"") + key + "\""});
  }

  for (const auto& test : cases) {
    // Each case spoils a fresh copy, so damage does not pile up from case to case.
    auto damaged = stored;
    test.damage(damaged);
    warnings_.clear();
    std::optional<RoomModel> read = Read(damaged);
    ASSERT_TRUE(read) << test.what << ": " << error_;
    RoomModel expected = *whole;
    test.expect(expected);
    EXPECT_EQ(*read, expected) << test.what;
    // For a move without its Id the line reads: Room 01234567: skipped move 1, as it has no "Id".
    const std::string line = "Room 01234567: skipped " + test.warned + ".";
    // Searched for rather than compared by position, since the line about the games is among the
    // warnings too.
    EXPECT_NE(std::find(warnings_.begin(), warnings_.end(), line), warnings_.end())
        << test.what << ": no warning \"" << line << "\"";
  }
}

TEST_F(RoomFromSnapshotTest, APlayerMapReadAloneSkipsTheSameEntries) {
  ordered_json players = {{"ACC_A", Player("ACC_A", "Mira")}, {"ACC_B", "Tom"}};
  // A map of players holds no room name, so the caller passes it for the warnings.
  std::optional<OrderedMap<PlayersData>> read =
      PlayersFromSnapshot(SnapshotOf(players), "01234567", log_, error_);
  ASSERT_TRUE(read) << error_;
  EXPECT_EQ(read->size(), 1u);
  EXPECT_TRUE(read->Contains("ACC_A"));
  // Exactly one, for Tom's entry: no Games are read here, so their line does not appear.
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_FALSE(PlayersFromSnapshot(SnapshotOf("junk"), "01234567", log_, error_));
}

TEST(RecordsTest, PlaceholderRoom) {
  // The code and state of a default room are real texts, not empty ones; CurrentRoom hands out
  // this same value while it has no room.
  RoomModel room;
  EXPECT_EQ(room.RoomName, "00000000");
  EXPECT_EQ(room.RoomState, "waiting");
  EXPECT_EQ(room.RoomOwner, "");
  EXPECT_EQ(room.GamesPlayed, 0);
  EXPECT_TRUE(room.Players.empty() && room.Scores.empty() && room.Games.empty() &&
              room.GameMoves.empty());
  EXPECT_FALSE(GameAction(1, 2, "Draw1", "").InProgress);
}

TEST(RecordsTest, OrderedMapKeepsPositionsOnReplaceAndErase) {
  OrderedMap<int> map;
  map.Set("c", 1);
  map.Set("a", 2);
  map.Set("b", 3);
  // Setting an existing key changes the value in place: c stays ahead of b with its new 4. A map
  // that erased and appended would give b, c.
  map.Set("c", 4);
  EXPECT_TRUE(map.Erase("a"));
  // The second try finds nothing, and the result says so.
  EXPECT_FALSE(map.Erase("a"));
  std::vector<std::pair<std::string, int>> entries(map.begin(), map.end());
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, int>>{{"c", 4}, {"b", 3}}));
}

TEST(CurrentRoomTest, ReadersGetWholeRecordsAndKeepTheirs) {
  // Code, owner and count all come from i: 7 gives "10000007" twice and GamesPlayed 7. A reader
  // can therefore rebuild the whole record from GamesPlayed and notice one put together from two
  // writes.
  auto roomNumber = [](int i) {
    const std::string code = std::to_string(10000000 + i);
    return RoomModel(code, code, "waiting", {}, {}, {}, {}, i);
  };
  CurrentRoom current;
  // Held across all the writes below, to show at the end that a snapshot already handed out does
  // not change.
  const RoomSnapshot placeholder = current.Get();
  // Has to come before the worker starts: the placeholder has GamesPlayed 0 but the code
  // "00000000", so reading it in the loop would count as mixed.
  current.Set(roomNumber(0));
  std::thread worker([&] {
    for (int i = 1; i < 2000; ++i) current.Set(roomNumber(i));
  });
  // Counted and checked once after the join; a fatal assertion in the loop would return while the
  // worker is still joinable, which ends the program.
  int mixed = 0;
  for (int i = 0; i < 2000; ++i) {
    const RoomSnapshot room = current.Get();
    if (*room != roomNumber(room->GamesPlayed)) ++mixed;
  }
  // Only after the join is the last write, number 1999, certain to be the current one.
  worker.join();
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(current.Get()->GamesPlayed, 1999);
  EXPECT_EQ(*placeholder, RoomModel());
  // An empty pointer puts the default room back, so Get still gives something that can be
  // dereferenced.
  current.Set(RoomSnapshot());
  EXPECT_EQ(*current.Get(), RoomModel());
}

// A profile is written only at registration: a field that does not read
// takes its default instead of refusing the whole record at every login.
TEST(UserProfileJsonTest, FieldsOfTheWrongTypeReadAsTheirDefaults) {
  // problems is the number of complaints expected, not their wording.
  struct Case {
    const char* stored;
    userProfile read;
    std::size_t problems;
  };
  // An absent or null field takes its default silently, while one of the wrong type adds a
  // problem; three bad fields give three. "2" as text is refused here, though a room's GamesPlayed
  // would accept it. Text that is not a JSON object gives the default profile and a single
  // problem.
  const std::vector<Case> cases = {
      {R"({"Username":"Mira","GamesWon":2,"GamesLost":1})", {"Mira", 2, 1}, 0},
      {R"({"Username":"Mira"})", {"Mira", 0, 0}, 0},
      {R"({"Username":null,"GamesWon":null})", {"", 0, 0}, 0},
      {R"({"Username":3,"GamesWon":2})", {"", 2, 0}, 1},
      {R"({"Username":"Mira","GamesWon":"2","GamesLost":1})", {"Mira", 0, 1}, 1},
      {R"({"Username":"Mira","GamesLost":4294967296})", {"Mira", 0, 0}, 1},
      {R"({"Username":["M"],"GamesWon":1.5,"GamesLost":{}})", {"", 0, 0}, 3},
      {"", {}, 1},
      {"null", {}, 1},
      {"[1]", {}, 1},
  };
  for (const auto& test : cases) {
    std::vector<std::string> problems;
    EXPECT_EQ(UserProfileFromJson(test.stored, problems), test.read) << test.stored;
    EXPECT_EQ(problems.size(), test.problems) << test.stored;
  }
}

}  // namespace
}  // namespace vesk
