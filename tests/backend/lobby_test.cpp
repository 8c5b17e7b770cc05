/*
 * Checks the way into and out of a room with several devices on one backend: making a code, the
 * create and join checks and the steps that follow them, updating a player, leaving, and fetching
 * the share text. Entering takes two steps, a check and then the create or join itself. The join
 * check makes the room it found the device's current room, while creating leaves the current room
 * alone. Leaving works from the device's local player map, so tests refresh or edit that map
 * first. The time-out tests step frames by hand, and the last one holds up the backend worker to
 * make an answer arrive late.
 */
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/profile_manager.h"
#include "records/record_json.h"
#include "records/room_from_snapshot.h"
#include "services/backend/service_settings.h"
#include "tests/backend/backend_fixture.h"

namespace vesk::testing {
namespace {

using nlohmann::ordered_json;

class LobbyTest : public BackendTest {};

// A player made up for filling a room, with no device or signed-in account behind it.
ordered_json PlayerEntry(const std::string& id) {
  return ToJson(PlayersData(id, "Guest " + id, "none", false));
}

TEST_F(LobbyTest, CodesAreEightDigitsAndReplayWithTheSeed) {
  Device& phone = AddDevice();
  Device& twin = AddDevice();
  // Both are seeded after the two devices exist, so numbers drawn during start-up cannot shift one
  // sequence against the other.
  twin.Instance().Platform().Random().Seed(100);
  phone.Instance().Platform().Random().Seed(100);
  bool leadingZero = false;
  std::set<std::string> distinct;
  for (int i = 0; i < 200; ++i) {
    const std::string code = phone.Controller().GenerateSixDigitsCode();
    // The method's name says six, but a code has eight digits.
    ASSERT_EQ(code.size(), 8u) << code;
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
    EXPECT_EQ(twin.Controller().GenerateSixDigitsCode(), code);
    // A code starting with 0 shows that codes are padded text and not bare numbers. With a fixed
    // seed the 200 draws are the same in each run, so this check does not depend on luck.
    leadingZero = leadingZero || code[0] == '0';
    distinct.insert(code);
  }
  EXPECT_TRUE(leadingZero);
  // More than 190 different codes out of 200 allows up to nine repeats.
  EXPECT_GT(distinct.size(), 190u);
}

TEST_F(LobbyTest, CreatedRoomReadsBackWithoutEmptyLists) {
  Device& owner = SignedIn("Mira");
  const std::string code = owner.Controller().GenerateSixDigitsCode();
  ASSERT_TRUE(owner.Await(owner.Controller().CreateRoomnInitialCheck(code)).Succeeded());
  RoomSnapshot created;
  ASSERT_TRUE(owner
                  .Await(owner.Controller().CreateRoomFinalize(
                      code,
                      [&](bool ok, RoomSnapshot room) {
                        EXPECT_TRUE(ok);
                        created = room;
                      }))
                  .Succeeded());
  ASSERT_TRUE(created);
  // Creating leaves the current room to the caller.
  EXPECT_EQ(owner.Room().Get()->RoomName, "00000000");

  const std::string me = owner.AccountId();
  RoomModel expected(code, me, "waiting", {}, {}, {}, {}, 0);
  expected.Players.Set(me, PlayersData(me, "Mira", "none", false));
  expected.Scores.Set(me, PlayerScoreData(0, "Mira"));
  EXPECT_EQ(*created, expected);
  const ordered_json stored = Stored("gameRooms/" + code);
  // Empty lists leave no key in the store. The reader has to turn the absent keys back into empty
  // lists, or the room read below would not equal the expected one.
  EXPECT_FALSE(stored.contains("GameMoves"));
  EXPECT_FALSE(stored.contains("Games"));
  std::string error;
  auto read = RoomModelFromSnapshot({true, stored}, owner.Instance().Platform().Log(), error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(*read, expected);
}

TEST_F(LobbyTest, CreateCheckOnATakenCodeFailsAndWritesNothing) {
  Device& owner = SignedIn("Mira");
  const std::string code = CreateRoom(owner);
  const ordered_json before = Stored("gameRooms/" + code);
  Device& other = SignedIn("Tom");
  Task<void> check = other.Await(other.Controller().CreateRoomnInitialCheck(code));
  ASSERT_TRUE(check.Failed());
  EXPECT_EQ(check.Error().message, "This Room Code is already in use.");
  // The check only looks: the room that holds the code must be the same after the refusal.
  EXPECT_EQ(Stored("gameRooms/" + code), before);
}

TEST_F(LobbyTest, JoinCheckSetsTheCurrentRoomEvenWhenItRefuses) {
  Device& owner = SignedIn("Mira");
  Device& guest = SignedIn("Tom");
  struct Case {
    const char* state;
    int players;
    const char* failure;  // null: the check passes
  };
  // The first two rows mark the limit: a waiting room with four players takes one more, a room
  // with five is full. States other than waiting are refused with the same message, whatever the
  // number of players.
  const std::vector<Case> cases = {
      {"waiting", 4, nullptr},
      {"waiting", 5, "This room is currently full."},
      {"ending", 1, "This room is currently busy playing."},
      {"playing", 2, "This room is currently busy playing."},
      {"closed", 1, "This room is currently busy playing."},
  };
  for (const auto& test : cases) {
    const std::string code = CreateRoom(owner);
    // Keeps the owner's real entry and adds made-up guests up to the wanted total. The count
    // starts at 1 for the owner, so 4 players means GUEST1 to GUEST3.
    ordered_json players = {
        {owner.AccountId(), Stored("gameRooms/" + code + "/Players/" + owner.AccountId())}};
    for (int i = 1; i < test.players; ++i)
      players["GUEST" + std::to_string(i)] = PlayerEntry("GUEST" + std::to_string(i));
    Store("gameRooms/" + code + "/Players", players);
    Store("gameRooms/" + code + "/RoomState", test.state);

    Task<void> check = guest.Await(guest.Controller().JoinRoomInitialCheck(code));
    if (test.failure) {
      ASSERT_TRUE(check.Failed()) << test.state << " " << test.players;
      EXPECT_EQ(check.Error().message, test.failure);
    } else {
      EXPECT_TRUE(check.Succeeded()) << check.Error().message;
    }
    // Checked for the refused rows too: once a room is found, it becomes the current room before
    // its state and size decide the result.
    RoomSnapshot current = guest.Room().Get();
    EXPECT_EQ(current->RoomName, code);
    EXPECT_EQ(current->RoomState, test.state);
    EXPECT_EQ(current->Players.size(), static_cast<std::size_t>(test.players));
  }
}

TEST_F(LobbyTest, NamesThatAreNotStoredRoomsFindNoRoom) {
  Device& owner = SignedIn("Mira");
  const std::string code = CreateRoom(owner);
  Device& guest = SignedIn("Tom");
  std::string missing = code;
  // Changes the last digit, 9 to 0 and any other to the next one up, so the name is still a
  // well-formed code but not that of the one stored room.
  missing[7] = missing[7] == '9' ? '0' : static_cast<char>(missing[7] + 1);
  // Several of these are eight characters long, such as the letters, the code ending in a slash
  // and the digits ending in a line break, so a check of the length alone would let them through.
  for (const std::string& name :
       {missing, code.substr(0, 7), code + "0", std::string("abcdefgh"), code.substr(0, 7) + "/",
        std::string("../usersdata"), std::string(""), " " + code.substr(1),
        std::string("1234567\n")}) {
    Task<void> check = guest.Await(guest.Controller().JoinRoomInitialCheck(name));
    ASSERT_TRUE(check.Failed()) << name;
    EXPECT_EQ(check.Error().message, "We couldn't find a room with that name.") << name;
    // Unlike a refused room, a room that was not found leaves the current room as it was.
    EXPECT_EQ(guest.Room().Get()->RoomName, "00000000") << name;
  }
}

TEST_F(LobbyTest, JoinWritesTheScoreThenThePlayerAndTwiceFails) {
  Device& owner = SignedIn("Mira");
  const std::string code = CreateRoom(owner);
  // Starts after the room was created, so its snapshots are those of the join.
  RoomRecorder recorder(owner, code);
  Device& guest = SignedIn("Tom");
  const std::string tom = guest.AccountId();

  ASSERT_TRUE(guest.Await(guest.Controller().JoinRoomInitialCheck(code)).Succeeded());
  RoomSnapshot joined;
  ASSERT_TRUE(guest
                  .Await(guest.Controller().JoinRoomFinal(
                      code, [&](bool, RoomSnapshot room) { joined = room; }))
                  .Succeeded());
  Settle();
  ASSERT_TRUE(joined);
  // The callback gets the very snapshot the device now holds as its current room, with the new
  // player already in it.
  EXPECT_EQ(joined, guest.Room().Get());
  EXPECT_EQ(*joined->Players.Find(tom), PlayersData(tom, "Tom", "none", false));

  const auto snapshots = recorder.Snapshots();
  ASSERT_EQ(snapshots.size(), 2u);
  EXPECT_EQ(snapshots[0]["Scores"][tom], ToJson(PlayerScoreData(0, "Tom")));
  // The score goes first, so nobody watching sees Tom listed as a player without a score entry.
  EXPECT_FALSE(snapshots[0]["Players"].contains(tom));
  EXPECT_EQ(snapshots[1]["Players"][tom], ToJson(PlayersData(tom, "Tom", "none", false)));

  // The check passes again for a player who is already inside; it is the join itself that refuses
  // him.
  ASSERT_TRUE(guest.Await(guest.Controller().JoinRoomInitialCheck(code)).Succeeded());
  Task<void> again = guest.Await(guest.Controller().JoinRoomFinal(code, nullptr));
  ASSERT_TRUE(again.Failed());
  EXPECT_EQ(again.Error().message, "User already in this room.");
  // Gives a stray write time to show up before the count is compared.
  Settle();
  EXPECT_EQ(recorder.Snapshots().size(), 2u);
}

TEST_F(LobbyTest, UpdatePlayerWritesTheLocalEntry) {
  Device& owner = SignedIn("Mira");
  const std::string code = CreateRoom(owner);
  const std::string me = owner.AccountId();
  // Changes the local entry only. The update then sends that entry to the store, where the uid is
  // read back.
  owner.ChangeRoom([&](RoomModel& room) { room.Players.Find(me)->AgoraID = "3456"; });
  bool toldBack = false;
  ASSERT_TRUE(owner
                  .Await(owner.Controller().UpdatePlayerInRoom(
                      code, [&](bool ok, RoomSnapshot) { toldBack = ok; }))
                  .Succeeded());
  EXPECT_TRUE(toldBack);
  EXPECT_EQ(Stored("gameRooms/" + code + "/Players/" + me + "/AgoraID"), "3456");
}

TEST_F(LobbyTest, LeavingHandsOverOwnershipAndTheLastOneOutDeletesTheRoom) {
  Device& mira = SignedIn("Mira");
  Device& tom = SignedIn("Tom");
  Device& ana = SignedIn("Ana");
  const std::string code = CreateRoom(mira);
  JoinRoom(tom, code);
  JoinRoom(ana, code);
  const std::string roomPath = "gameRooms/" + code;

  // The owner's local map lists Ana before Tom: she is the first remaining.
  mira.Refresh(code);
  // Tom joined before Ana, so going by the order of joining would make him the owner. Ana is
  // expected instead, which shows that the leaving owner's own map decides.
  mira.ChangeRoom([&](RoomModel& local) {
    OrderedMap<PlayersData> reordered;
    for (Device* device : {&mira, &ana, &tom}) {
      reordered.Set(device->AccountId(), *local.Players.Find(device->AccountId()));
    }
    local.Players = reordered;
  });
  ASSERT_TRUE(mira.Await(mira.Controller().RemovePlayerFromRoom(code)).Succeeded());
  EXPECT_EQ(Stored(roomPath + "/RoomOwner"), ana.AccountId());
  EXPECT_FALSE(Stored(roomPath + "/Players").contains(mira.AccountId()));
  // Leaving removes the player but keeps the score.
  EXPECT_TRUE(Stored(roomPath + "/Scores").contains(mira.AccountId()));

  tom.Refresh(code);
  ASSERT_TRUE(tom.Await(tom.Controller().RemovePlayerFromRoom(code)).Succeeded());
  // Tom was not the owner, so his leaving does not touch the ownership.
  EXPECT_EQ(Stored(roomPath + "/RoomOwner"), ana.AccountId());
  EXPECT_EQ(Stored(roomPath + "/Players").size(), 1u);

  // Leaving again, from a map without the player, writes nothing.
  RoomRecorder recorder(ana, code);
  // Tom's map no longer lists him after the first time. The call still succeeds, so leaving twice
  // does no harm.
  ASSERT_TRUE(tom.Await(tom.Controller().RemovePlayerFromRoom(code)).Succeeded());
  Settle();
  EXPECT_TRUE(recorder.Snapshots().empty());

  ana.Refresh(code);
  ASSERT_TRUE(ana.Await(ana.Controller().RemovePlayerFromRoom(code)).Succeeded());
  // The scores of the earlier players go as well, since the whole room is deleted.
  EXPECT_TRUE(Stored(roomPath).is_null());
}

// Each local copy still lists the other player when both leave: the room
// must still go once nobody is left, whatever order their steps run in.
TEST_F(LobbyTest, TwoPlayersLeavingAtOnceLeaveNoRoomBehind) {
  for (const bool ownerFirst : {true, false}) {
    Device& mira = SignedIn(ownerFirst ? "Mira" : "Mara");
    Device& tom = SignedIn(ownerFirst ? "Tom" : "Tim");
    const std::string code = CreateRoom(mira);
    JoinRoom(tom, code);
    // Both refresh before either leaves. A device that already knew the other was gone would not
    // test the case.
    mira.Refresh(code);
    tom.Refresh(code);
    // Started without waiting, so that the steps of the two tasks can run interleaved.
    Task<void> miraLeaves = mira.Controller().RemovePlayerFromRoom(code);
    Task<void> tomLeaves = tom.Controller().RemovePlayerFromRoom(code);
    Device& first = ownerFirst ? mira : tom;
    Device& second = ownerFirst ? tom : mira;
    // Both take their first step, and so remove themselves, before either
    // learns of the other's removal.
    first.Instance().RunFrame(1.0f / 60.0f);
    second.Instance().RunFrame(1.0f / 60.0f);
    ASSERT_TRUE(mira.Await(miraLeaves).Succeeded());
    ASSERT_TRUE(tom.Await(tomLeaves).Succeeded());
    Settle();
    EXPECT_TRUE(Stored("gameRooms/" + code).is_null())
        << (ownerFirst ? "owner first: " : "joiner first: ") << Stored("gameRooms/" + code).dump();
  }
}

TEST_F(LobbyTest, TheDefaultShareTextIsTheOneTheBackendPublishes) {
  Device& phone = AddDevice();
  EXPECT_EQ(phone.Controller().ShareText,
            "Come play video chat card games with me. Download the app at "
            "https://vesk.example/download Then use room code: {code}");
  // The text is pinned twice: as written out above, and against the function that builds the
  // backend's default, so the two cannot drift apart.
  EXPECT_EQ(phone.Controller().ShareText,
            services::backend::DefaultShareText(services::backend::kDefaultDownloadSite));
}

// A backend publishing shareText (empty: nothing at all).
class ShareTextTest : public BackendTest {
 protected:
  // The text is captured by value, so the lambda holds its own copy whenever the base class runs
  // it on the settings.
  explicit ShareTextTest(std::string shareText)
      : BackendTest([shareText](services::backend::ServiceSettings& settings) {
          settings.shareText = shareText;
        }) {}
};

// TEST_F builds its fixture without arguments, so each published text needs a class of its own
// that passes it on.
class PublishedShareTextTest : public ShareTextTest {
 protected:
  PublishedShareTextTest() : ShareTextTest("Play with me in room {code}") {}
};

TEST_F(PublishedShareTextTest, FetchTakesThePublishedText) {
  Device& phone = SignedIn("Mira");
  ASSERT_TRUE(phone.Await(phone.Controller().GetShareRoomText()).Succeeded());
  // The placeholder {code} is kept as it is; fetching does not fill in a room.
  EXPECT_EQ(phone.Controller().ShareText, "Play with me in room {code}");
}

class MissingShareTextTest : public ShareTextTest {
 protected:
  MissingShareTextTest() : ShareTextTest("") {}
};

TEST_F(MissingShareTextTest, WithoutAShareTextTheDefaultStays) {
  Device& phone = SignedIn("Mira");
  const std::string before = phone.Controller().ShareText;
  Task<void> fetch = phone.Await(phone.Controller().GetShareRoomText());
  ASSERT_TRUE(fetch.Failed());
  EXPECT_EQ(fetch.Error().message, "Cannot retrieve text at this moment.");
  EXPECT_EQ(phone.Controller().ShareText, before);
}

TEST_F(LobbyTest, ChecksTimeOutAfterTenSecondsOfFrameTime) {
  Device& owner = SignedIn("Mira");
  const std::string code = CreateRoom(owner);
  Device& guest = SignedIn("Tom");
  // Goes silent only after the room exists and both devices are signed in, since those steps need
  // answers.
  service_->SetSilent(true);
  Task<void> create = guest.Controller().CreateRoomnInitialCheck(code);
  Task<void> join = guest.Controller().JoinRoomInitialCheck(code);
  for (int frame = 0; frame < 594; ++frame) guest.Frame();  // 9.9 s
  EXPECT_FALSE(create.IsDone());
  EXPECT_FALSE(join.IsDone());
  for (int frame = 0; frame < 12; ++frame) guest.Frame();  // 10.1 s
  for (const Task<void>& check : {create, join}) {
    ASSERT_TRUE(check.Failed());
    EXPECT_EQ(check.Error().message, "Task has timed out");
  }
  // The room exists, but a check that timed out must not make it the current one.
  EXPECT_EQ(guest.Room().Get()->RoomName, "00000000");
  service_->SetSilent(false);
}

// Keeps the device's backend worker busy until the returned promise is set,
// so that operations issued meanwhile answer only afterwards.
std::promise<void> HoldWorker(Device& device) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Tells the two ways the callback can run apart: on the worker, or directly in OnDone on this
  // thread when the answer is already there.
  const std::thread::id mainThread = std::this_thread::get_id();
  for (;;) {
    auto holding = std::make_shared<std::promise<void>>();
    std::future<void> held = holding->get_future();
    bool answeredAlready = false;
    Task<backend_client::Snapshot> read =
        device.Instance().Backend().Root().Child("shareText").GetValue();
    // On the main thread, waiting for the release would block the very thread that has to give it,
    // so the callback only sets the flag and the loop tries again with a new read. The flag is
    // captured by reference, which works because the worker's branch does not touch it.
    read.OnDone([&answeredAlready, holding, released, mainThread](const auto&) {
      if (std::this_thread::get_id() == mainThread) {
        answeredAlready = true;
        return;
      }
      // Reports that the worker is now inside the callback, and then blocks it there.
      holding->set_value();
      released.wait();
    });
    if (answeredAlready) continue;
    // Returns only once the worker is really held. If the caller drops the promise without setting
    // it, as on a failed ASSERT, the wait ends too, because a destroyed promise makes its future
    // ready.
    held.wait();
    return release;
  }
}

TEST_F(LobbyTest, AJoinCheckThatAnswersLateLeavesTheCurrentRoom) {
  Device& owner = SignedIn("Mira");
  const std::string code = CreateRoom(owner);
  Device& guest = SignedIn("Tom");
  // Keeps the snapshot itself, so the last check notices a replaced room and not just a different
  // name.
  RoomSnapshot before = guest.Room().Get();

  std::promise<void> release = HoldWorker(guest);
  Task<void> join = guest.Controller().JoinRoomInitialCheck(code);
  // 606 frames of a sixtieth of a second are 10.1 s, just past the limit of ten, while the answer
  // is still stuck behind the held worker.
  for (int frame = 0; frame < 606; ++frame) guest.Frame();
  ASSERT_TRUE(join.Failed());
  EXPECT_EQ(join.Error().message, "Task has timed out");

  release.set_value();
  // The worker answers in order: once this read is back, so is the late check.
  guest.Await(guest.Instance().Backend().Root().Child("shareText").GetValue());
  EXPECT_EQ(guest.Room().Get(), before);
}

}  // namespace
}  // namespace vesk::testing
