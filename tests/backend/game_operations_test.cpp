/*
 * Runs a room's game operations (begin, move, score, games, ending, reset, close) through a
 * device's controller and checks what reaches the backend. Three views are compared: the stored
 * tree, the notifications Tom's recorder gathers, and the record a device holds, which can lag
 * behind the store until Refresh is called. Seen() hands out the notifications that arrived since
 * its previous call, so set-up traffic has to be drained with it before a test counts the writes
 * of one operation. Later tests cover owner writes from a stale record, failing writes and names
 * that are not room codes.
 */
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/profile_manager.h"
#include "records/record_json.h"
#include "tests/backend/backend_fixture.h"

namespace vesk::testing {
namespace {

using nlohmann::ordered_json;

// A room of three: Mira owns it, Tom and Ana joined; Mira's current room is
// the stored one, and Tom watches the room's notifications. What the
// operations write is the subject, not whether the moves are good ones: no
// referee.
class GameOperationsTest : public BackendTest {
 protected:
  // The order matters. Mira creates the room and so owns it, both guests join, and then her
  // refresh brings a record that lists all three. The recorder comes last, so the writes of the
  // set-up are not among the snapshots the tests count.
  GameOperationsTest()
      : BackendTest({}, RoomRulesSettings{.referee = false}),
        mira_(SignedIn("Mira")),
        tom_(SignedIn("Tom")),
        ana_(SignedIn("Ana")) {
    code_ = CreateRoom(mira_);
    JoinRoom(tom_, code_);
    JoinRoom(ana_, code_);
    mira_.Refresh(code_);
    watcher_ = std::make_unique<RoomRecorder>(tom_, code_);
  }
  // Drops the recorder, which was built on Tom's device, before the other members and the
  // BackendTest part are torn down.
  ~GameOperationsTest() override { watcher_.reset(); }

  // Reads the tree anew on each call, so a result kept from before an operation can be compared
  // with one taken after it.
  ordered_json Room() { return Stored("gameRooms/" + code_); }
  // The room in a game, without one being dealt.
  void Playing() {
    // Written straight to the store, so no player is marked active and no move is logged. The
    // refresh then brings the state into Mira's record, and Seen() drops the notification this
    // write caused.
    Store("gameRooms/" + code_ + "/RoomState", "playing");
    mira_.Refresh(code_);
    Seen();
  }
  // What Tom's notifications carried since the last call.
  std::vector<ordered_json> Seen() {
    // Notifications still on their way must arrive first, or they would turn up in the next call
    // and be counted for the wrong operation.
    Settle();
    std::vector<ordered_json> all = watcher_->Snapshots();
    // The recorder's list grows from the start of the test, and seen_ is the index of the first
    // snapshot not yet handed out. After a call that returned two snapshots, the next one starts
    // at index 2.
    std::vector<ordered_json> fresh(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }
  // Gives one flag for each stored player, in the order of the stored map, and an empty list if
  // the room has no Players. The tests compare against lists of equal flags, so the order of the
  // players does not matter to them.
  static std::vector<bool> ActiveFlags(const ordered_json& room) {
    std::vector<bool> flags;
    const ordered_json players = room.value("Players", ordered_json::object());
    for (const auto& [id, player] : players.items()) {
      flags.push_back(player.at("Active").get<bool>());
    }
    return flags;
  }

  Device& mira_;
  Device& tom_;
  Device& ana_;
  std::string code_;
  std::unique_ptr<RoomRecorder> watcher_;
  std::size_t seen_ = 0;
};

TEST_F(GameOperationsTest, BeginMarksEveryoneActiveThenCallsBackThenPlays) {
  // Each callback adds the stored tree as it stands at that moment. The size shows that the
  // callback ran exactly once, and the content shows which writes were already done by then.
  std::vector<ordered_json> storedAtCallback;
  Task<void> begin = mira_.Await(mira_.Controller().BeginVeskGameFromRoom(
      code_, [&](bool ok, RoomSnapshot room) {
        EXPECT_TRUE(ok);
        EXPECT_EQ(room, mira_.Room().Get());
        storedAtCallback.push_back(Room());
      }));
  ASSERT_TRUE(begin.Succeeded()) << begin.Error().message;
  ASSERT_EQ(storedAtCallback.size(), 1u);
  EXPECT_EQ(ActiveFlags(storedAtCallback[0]), (std::vector<bool>{true, true, true}));
  // The callback runs between the two writes: the players are already active, but the room is not
  // yet playing.
  EXPECT_EQ(storedAtCallback[0]["RoomState"], "waiting");

  auto seen = Seen();
  // Two notifications mean two writes. The three flags change together in the first, so nobody
  // watching sees a room with some players active and others not.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(ActiveFlags(seen[0]), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(seen[0]["RoomState"], "waiting");
  EXPECT_EQ(seen[1]["RoomState"], "playing");
  // The local state follows with the notification, not before.
  EXPECT_EQ(mira_.Room().Get()->RoomState, "waiting");
}

// A move is one child of the log: the stored tree is the same list the
// others read, and the writer's record shows it only once the notification
// brings it.
TEST_F(GameOperationsTest, MovesAreWrittenOneChildEach) {
  Playing();
  for (int id = 0; id < 2; ++id) {
    // Starts at a value the callback cannot leave behind here, so a callback that never ran fails
    // the check for 0 below.
    std::size_t movesAtCallback = 99;
    Task<void> send = mira_.Await(mira_.Controller().SendNextVeskGameMove(
        code_, GameAction(id, id == 0 ? 0 : 12, id == 0 ? "StartGame" : "PlayCard", "x"),
        [&](bool, RoomSnapshot room) { movesAtCallback = room->GameMoves.size(); }));
    ASSERT_TRUE(send.Succeeded()) << send.Error().message;
    EXPECT_EQ(movesAtCallback, 0u) << "Mira's record is not subscribed here";
  }
  // Children 0 and 1 read back as a list, which is why the stored moves can be compared with a
  // plain vector of actions.
  EXPECT_EQ(Room()["GameMoves"], ToJson(std::vector<GameAction>{GameAction(0, 0, "StartGame", "x"),
                                                                GameAction(1, 12, "PlayCard", "x")}));
  auto seen = Seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0]["GameMoves"].size(), 1u);
  EXPECT_EQ(seen[1]["GameMoves"].size(), 2u);
  EXPECT_EQ(seen[1]["GameMoves"][1]["Id"], 1);
}

// Two devices writing the same move Id: the second write fails with the
// service's reason and the first move stays.
TEST_F(GameOperationsTest, ASecondWriterOfAMoveIdIsRefused) {
  Playing();
  ASSERT_TRUE(mira_
                  .Await(mira_.Controller().SendNextVeskGameMove(
                      code_, GameAction(0, 0, "StartGame", "x"), nullptr))
                  .Succeeded());
  ASSERT_TRUE(mira_.Await(mira_.Controller().SendNextVeskGameMove(
                              code_, GameAction(1, 12, "PlayCard", ""), nullptr))
                  .Succeeded());
  // Must stay false: a refused move reports through its failed task and does not run the callback.
  bool toldBack = false;
  // Id 1 is already taken by Mira's PlayCard, so Tom's Draw1 under the same Id must be refused
  // although it is a different move.
  Task<void> stale = tom_.Await(tom_.Controller().SendNextVeskGameMove(
      code_, GameAction(1, -1, "Draw1", ""), [&](bool, RoomSnapshot) { toldBack = true; }));
  ASSERT_TRUE(stale.Failed());
  EXPECT_NE(stale.Error().message.find("a move Id is written once"), std::string::npos)
      << stale.Error().message;
  EXPECT_FALSE(toldBack);
  EXPECT_EQ(Stored("gameRooms/" + code_ + "/GameMoves/1"), ToJson(GameAction(1, 12, "PlayCard", "")));
}

TEST_F(GameOperationsTest, ScoresAddToTheAccountsEntry) {
  struct Case {
    const char* what;
    std::optional<std::int32_t> held;  // none: no entry yet
    std::int32_t added;
    std::int32_t written;
  };
  const std::vector<Case> cases = {
      {"a first entry at 0", std::nullopt, 0, 0},
      {"87 onto 40", 40, 87, 127},
      {"0 onto 130", 130, 0, 130},
  };
  // Points are won in a game.
  Playing();
  const std::string me = mira_.AccountId();
  for (const auto& test : cases) {
    // Edits the record Mira's device holds and leaves the store alone, which shows where the sum
    // comes from. In the second case the store still has 0 from the first, yet 127 is written: 40
    // from the record plus 87. With no entry in the record, the sum starts at 0.
    mira_.ChangeRoom([&](RoomModel& room) {
      room.Scores.Erase(me);
      if (test.held) room.Scores.Set(me, PlayerScoreData(*test.held, "Mira"));
    });
    bool toldBack = false;
    Task<void> update = mira_.Await(mira_.Controller().UpdateRoomScore(
        code_, test.added, [&](bool ok, RoomSnapshot) { toldBack = ok; }));
    ASSERT_TRUE(update.Succeeded()) << test.what << ": " << update.Error().message;
    EXPECT_TRUE(toldBack) << test.what;
    EXPECT_EQ(Stored("gameRooms/" + code_ + "/Scores/" + me),
              ToJson(PlayerScoreData(test.written, "Mira")))
        << test.what;
  }
}

TEST_F(GameOperationsTest, GamesAreAppendedAndWrittenWhole) {
  // Stored before Playing(), whose refresh brings the entry into Mira's record. The list must then
  // hold both games, Tom's 10 first and Mira's 87 after it.
  Store("gameRooms/" + code_ + "/Games", ToJson(std::vector<PlayerScoreData>{{10, "Tom"}}));
  Playing();
  ASSERT_TRUE(
      mira_.Await(mira_.Controller().UpdateRoomGames(code_, {87, "Mira"}, nullptr)).Succeeded());
  EXPECT_EQ(Room()["Games"], ToJson(std::vector<PlayerScoreData>{{10, "Tom"}, {87, "Mira"}}));
}

TEST_F(GameOperationsTest, EndingSetsTheStateAndNeverFails) {
  Playing();
  ASSERT_TRUE(mira_.Await(mira_.Controller().SetRoomToEnding(code_)).Succeeded());
  EXPECT_EQ(Room()["RoomState"], "ending");

  ana_.Refresh(code_);
  // The operation swallows this failure: the task still succeeds, where begin, move, score and
  // games fail with the service's reason.
  service_->FailNextWrite("disk full");
  ASSERT_TRUE(ana_.Await(ana_.Controller().SetRoomToEnding(code_)).Succeeded());
  EXPECT_EQ(ana_.Room().Get()->RoomState, "ending");
}

TEST_F(GameOperationsTest, ResetClearsTheGameInItsWriteOrder) {
  // Both passes use the same room, so the second also shows that a game can begin again, with move
  // Id 0 free once more, after a reset.
  for (bool increaseGameCount : {false, true}) {
    ASSERT_TRUE(mira_.Await(mira_.Controller().BeginVeskGameFromRoom(code_, nullptr)).Succeeded());
    ASSERT_TRUE(mira_
                    .Await(mira_.Controller().SendNextVeskGameMove(
                        code_, GameAction(0, 0, "StartGame", ""), nullptr))
                    .Succeeded());
    const ordered_json before = Room();
    // Drains the notifications of the begin and the move, so that the list read after the reset
    // holds the reset's own writes.
    Seen();

    // A reset takes a callback but must not run it, so the one passed here fails the test if it is
    // called.
    Task<void> reset = mira_.Await(mira_.Controller().ResetGameRoom(
        code_, [](bool, RoomSnapshot) { ADD_FAILURE() << "reset called back"; },
        increaseGameCount));
    ASSERT_TRUE(reset.Succeeded());
    auto seen = Seen();
    ASSERT_EQ(seen.size(), increaseGameCount ? 4u : 3u) << increaseGameCount;
    // Index of the notification being checked. The write that counts the game comes first and is
    // made only on request, so the later steps sit one place further on in the second pass.
    std::size_t step = 0;
    if (increaseGameCount) {
      EXPECT_EQ(seen[step]["GamesPlayed"], before.value("GamesPlayed", 0) + 1);
      EXPECT_EQ(ActiveFlags(seen[step++]), (std::vector<bool>{true, true, true}));
    }
    // The remaining steps go one at a time: flags cleared while the room still plays, then the
    // state set to waiting while the moves are still there, and the moves removed last.
    EXPECT_EQ(ActiveFlags(seen[step]), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(seen[step++]["RoomState"], "playing");
    EXPECT_EQ(seen[step]["RoomState"], "waiting");
    EXPECT_TRUE(seen[step++].contains("GameMoves"));
    EXPECT_FALSE(seen[step].contains("GameMoves"));

    const ordered_json after = Room();
    // The bool adds 1 or 0, so the count must stay as it was when no increase was asked for.
    EXPECT_EQ(after.value("GamesPlayed", 0), before.value("GamesPlayed", 0) + increaseGameCount);
    EXPECT_EQ(ActiveFlags(after), (std::vector<bool>{false, false, false}));
    RoomSnapshot local = mira_.Room().Get();
    EXPECT_TRUE(local->GameMoves.empty());
    EXPECT_EQ(local->RoomState, "waiting");
  }
}

TEST_F(GameOperationsTest, OwnerWritesOfThePlayerMapKeepWhoJoinedAndLeftMeanwhile) {
  struct Case {
    const char* what;
    bool start;
  };
  for (const Case& test : {Case{"start", true}, Case{"reset", false}}) {
    // Mira's record lists Ana, who has left, and not Ben, who has joined
    // and published his video uid since.
    mira_.Refresh(code_);
    // The case name makes a different account for each pass, Benstart and then Benreset.
    Device& ben = SignedIn(std::string("Ben") + test.what);
    // Leaving works from the device's own player map, so Ana's record must list her before she can
    // remove herself.
    ana_.Refresh(code_);
    ASSERT_TRUE(ana_.Await(ana_.Controller().RemovePlayerFromRoom(code_)).Succeeded());
    JoinRoom(ben, code_);
    ben.ChangeRoom([&](RoomModel& room) { room.Players.Find(ben.AccountId())->AgoraID = "777"; });
    ASSERT_TRUE(ben.Await(ben.Controller().UpdatePlayerInRoom(code_, nullptr)).Succeeded());

    // A reset is meant for a room in play. The state goes straight to the store, so Mira's record
    // stays as stale as the case needs it.
    if (!test.start) Store("gameRooms/" + code_ + "/RoomState", "playing");
    Task<void> write = test.start ? mira_.Controller().BeginVeskGameFromRoom(code_, nullptr)
                                  : mira_.Controller().ResetGameRoom(code_, nullptr, false);
    ASSERT_TRUE(mira_.Await(write).Succeeded()) << test.what;
    const ordered_json players = Room()["Players"];
    // Had Mira's whole local map been written, Ana would be back in the room and Ben would be
    // gone.
    EXPECT_FALSE(players.contains(ana_.AccountId())) << test.what;
    EXPECT_EQ(players[mira_.AccountId()]["Active"], test.start) << test.what;
    EXPECT_EQ(players[tom_.AccountId()]["Active"], test.start) << test.what;
    // Ben keeps his uid, and stays inactive even after a start, because Mira's record did not list
    // him when she marked the players.
    EXPECT_EQ(
        players[ben.AccountId()],
        ToJson(PlayersData(ben.AccountId(), ben.Profile().MainProfile().Username, "777", false)))
        << test.what;

    // Back to the room of three for the next case.
    ASSERT_TRUE(mira_.Await(mira_.Controller().ResetGameRoom(code_, nullptr, false)).Succeeded());
    JoinRoom(ana_, code_);
    ben.Refresh(code_);
    ASSERT_TRUE(ben.Await(ben.Controller().RemovePlayerFromRoom(code_)).Succeeded());
  }
}

TEST_F(GameOperationsTest, CloseWritesClosedThenLeaves) {
  ASSERT_TRUE(mira_.Await(mira_.Controller().CloseGameRoom(code_, nullptr)).Succeeded());
  auto seen = Seen();
  // The closed state goes out while Mira is still listed, then her entry is removed, and then
  // ownership passes to Tom.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0]["RoomState"], "closed");
  EXPECT_TRUE(seen[0]["Players"].contains(mira_.AccountId()));
  EXPECT_FALSE(seen[1]["Players"].contains(mira_.AccountId()));
  EXPECT_EQ(seen[2]["RoomOwner"], tom_.AccountId());
}

TEST_F(GameOperationsTest, ClosingARoomOfOneDeletesIt) {
  Device& solo = SignedIn("Solo");
  const std::string code = CreateRoom(solo);
  RoomRecorder recorder(solo, code);
  ASSERT_TRUE(solo.Await(solo.Controller().CloseGameRoom(code, nullptr)).Succeeded());
  Settle();
  auto seen = recorder.Snapshots();
  // With nobody left to take over, the third step deletes the whole room instead of naming a new
  // owner, and the watcher sees that as null.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0]["RoomState"], "closed");
  EXPECT_TRUE(seen[2].is_null());
  EXPECT_TRUE(Stored("gameRooms/" + code).is_null());
}

TEST_F(GameOperationsTest, FailedWritesFailTheOperationAndCallNobodyBack) {
  struct Case {
    const char* what;
    // Takes the callback as an argument, so the loop can pass in one that records whether it was
    // called.
    std::function<Task<void>(RoomResultCallback)> operation;
  };
  NetworkController& controller = mira_.Controller();
  const std::vector<Case> cases = {
      {"begin",
       [&](RoomResultCallback told) { return controller.BeginVeskGameFromRoom(code_, told); }},
      {"move",
       [&](RoomResultCallback told) {
         return controller.SendNextVeskGameMove(code_, GameAction(0, 0, "StartGame", ""), told);
       }},
      {"score",
       [&](RoomResultCallback told) { return controller.UpdateRoomScore(code_, 5, told); }},
      {"games",
       [&](RoomResultCallback told) {
         return controller.UpdateRoomGames(code_, {5, "Mira"}, told);
       }},
  };
  for (const auto& test : cases) {
    const ordered_json before = Room();
    // Armed again in each pass, since it applies to one write. For begin this hits the write of
    // the active flags, so the state must not be written after it either.
    service_->FailNextWrite("disk full");
    bool toldBack = false;
    Task<void> done =
        mira_.Await(test.operation([&](bool, RoomSnapshot) { toldBack = true; }));
    ASSERT_TRUE(done.Failed()) << test.what;
    EXPECT_NE(done.Error().message.find("disk full"), std::string::npos) << test.what;
    EXPECT_FALSE(toldBack) << test.what;
    EXPECT_EQ(Room(), before) << test.what;
  }
}

TEST_F(GameOperationsTest, NamesThatAreNotRoomCodesReachNoPath) {
  NetworkController& controller = mira_.Controller();
  // Appended to gameRooms/, this text spells a way out of the rooms to Mira's own profile entry,
  // which is why that entry is compared as well as the room.
  const std::string bad = "../usersdata/" + mira_.AccountId();
  const std::vector<std::pair<const char*, std::function<Task<void>()>>> operations = {
      {"create", [&] { return controller.CreateRoomFinalize(bad, nullptr); }},
      {"create check", [&] { return controller.CreateRoomnInitialCheck(bad); }},
      {"join", [&] { return controller.JoinRoomFinal(bad, nullptr); }},
      {"update player", [&] { return controller.UpdatePlayerInRoom(bad, nullptr); }},
      {"remove", [&] { return controller.RemovePlayerFromRoom(bad); }},
      {"begin", [&] { return controller.BeginVeskGameFromRoom(bad, nullptr); }},
      {"move", [&] { return controller.SendNextVeskGameMove(bad, GameAction(), nullptr); }},
      {"score", [&] { return controller.UpdateRoomScore(bad, 1, nullptr); }},
      {"games", [&] { return controller.UpdateRoomGames(bad, {}, nullptr); }},
      {"ending", [&] { return controller.SetRoomToEnding(bad); }},
      {"reset", [&] { return controller.ResetGameRoom(bad, nullptr, true); }},
      {"close", [&] { return controller.CloseGameRoom(bad, nullptr); }},
  };
  const ordered_json room = Room();
  const ordered_json profile = mira_.Read("usersdata/" + mira_.AccountId());
  // Each operation starts when its turn comes and is awaited before the next, so a failure can be
  // tied to the name printed with it.
  for (const auto& [what, operation] : operations) {
    Task<void> done = mira_.Await(operation());
    ASSERT_TRUE(done.Failed()) << what;
    EXPECT_NE(done.Error().message.find("is not a room code"), std::string::npos) << what;
  }
  EXPECT_EQ(Room(), room);
  EXPECT_EQ(mira_.Read("usersdata/" + mira_.AccountId()), profile);
  // The refusal must come before any write, so not even a notification with unchanged content may
  // have arrived.
  EXPECT_TRUE(Seen().empty());
}

}  // namespace
}  // namespace vesk::testing
