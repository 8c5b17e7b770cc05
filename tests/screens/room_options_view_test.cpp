/*
 * Drives the room selection screen on running app instances, from a tap to the backend's answer,
 * and checks what the user then sees. The tests sign phones in through the login screens, go
 * through the create or join flow with the helpers of the test class, and read labels, positions
 * and the data of the room entered. Phones of one test share a backend, so one can join the room
 * another has made. The screen moves only while a helper runs frames, so a slide has to be run to
 * its end before a position is compared or an uncovered button is tapped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/profile_manager.h"
#include "platform/engine/button.h"
#include "platform/engine/input_field.h"
#include "platform/engine/text.h"
#include "platform/engine/toggle.h"
#include "room_screen/game_room_view.h"
#include "screens/room_options_view.h"
#include "tests/screens/screens_fixture.h"

namespace vesk::testing {
namespace {

// The two groups are buttons themselves as well as parents: a tap on the group opens its area, and
// the controls of that area lie below it.
constexpr const char* kCreateGroup = "RoomSelectionPage/MainPage/CreateGame";
constexpr const char* kCreateButton = "RoomSelectionPage/MainPage/CreateGame/VeskGameButton";
constexpr const char* kCreateBack = "RoomSelectionPage/MainPage/CreateGame/BackButton";
constexpr const char* kCreateError = "RoomSelectionPage/MainPage/CreateGame/ErrorText";
constexpr const char* kJoinGroup = "RoomSelectionPage/MainPage/JoinGame";
constexpr const char* kJoinBack = "RoomSelectionPage/MainPage/JoinGame/BackButton";
constexpr const char* kCodeEntry = "RoomSelectionPage/MainPage/JoinGame/JoinButtons";
constexpr const char* kCodeField = "RoomSelectionPage/MainPage/JoinGame/JoinButtons/CodeField";
constexpr const char* kJoinButton = "RoomSelectionPage/MainPage/JoinGame/JoinButtons/JoinButton";
constexpr const char* kJoinError = "RoomSelectionPage/MainPage/JoinGame/JoinButtons/ErrorText";
constexpr const char* kLoading = "RoomSelectionPage/LoadingStep";
// Seconds of frame time given to a slide before anything is checked or tapped; at the fixture's
// 1/60 s step this makes 33 frames.
constexpr float kMove = 0.55f;

class RoomOptionsViewTest : public ScreensTest {
 protected:
  // The nickname serves as device tag, data folder name and e-mail name, so it must differ between
  // the phones of a test. Phones with equal seeds draw the same room codes, and the default gives
  // them equal seeds.
  Phone& SignedIn(const std::string& nickname, std::uint32_t seed = 1) {
    Phone& phone = AddPhone(nickname, seed);
    RegisterThroughScreens(phone, nickname);
    return phone;
  }

  // Needs a signed-in user, as the pointer is followed without a check.
  static std::string AccountId(Phone& phone) { return phone.Profile().signedInUser()->uid; }
  // Returns a copy, so a position taken before a slide can still be compared after it.
  static engine::Vec3 Local(Phone& phone, const char* path) {
    return phone.Find(path)->localPosition();
  }
  static bool Active(Phone& phone, const char* path) { return phone.Find(path)->activeSelf(); }

  // Runs the create flow from the main page; the code of the room entered.
  std::string CreateRoom(Phone& phone) {
    phone.Tap(kCreateGroup);
    phone.RunFor(kMove);
    phone.Tap(kCreateButton);
    // The user's own entry in the game room marks the end of the flow. This is an EXPECT because
    // gtest's ASSERT returns without a value, which a function returning a string cannot do.
    EXPECT_TRUE(phone.RunUntil([&] { return phone.GameRoom().Self() != nullptr; }));
    EXPECT_FALSE(phone.Rooms().IsShown());
    return phone.GameRoom().RoomData.Get()->RoomName;
  }

  // Types the code into the join area and runs the join flow until the room
  // is entered or the error line tells why not.
  void JoinRoom(Phone& phone, const std::string& code) {
    // After a refused join the entry is still open, so a caller may try many codes in a row; the
    // group is tapped only when the area is closed.
    if (!Active(phone, kCodeEntry)) {
      phone.Tap(kJoinGroup);
      phone.RunFor(kMove);
    }
    phone.Field(kCodeField).SetText(code);
    // The wait below ends on a non-empty error line and looks at it before running a frame. A
    // message left from the previous code would end it at once and be taken for the new answer.
    phone.Label(kJoinError).text.clear();
    phone.Tap(kJoinButton);
    EXPECT_TRUE(phone.RunUntil([&] {
      return phone.GameRoom().Self() != nullptr || !phone.Label(kJoinError).text.empty();
    }));
  }

  // What the game room screen does when the user leaves a room.
  static void BackToRoomSelection(Phone& phone) {
    phone.GameRoom().Hide();
    phone.Rooms().Show();
  }
};

TEST_F(RoomOptionsViewTest, ACreatedRoomGoesToTheGameRoomScreen) {
  Phone& mira = SignedIn("mira");
  const std::string code = CreateRoom(mira);
  const auto room = mira.GameRoom().RoomData.Get();
  EXPECT_EQ(code.size(), 8u);
  EXPECT_EQ(room->RoomOwner, AccountId(mira));
  ASSERT_NE(room->Players.Find(AccountId(mira)), nullptr);
  EXPECT_EQ(room->Players.Find(AccountId(mira))->Name, "mira");
  EXPECT_EQ(mira.Rooms().lastOptionPressed, "create");
  // Entering a room sets this to 1; the test of failing joins checks that it stays 0 there.
  EXPECT_EQ(mira.Platform().Preferences().GetInt("FirstGamePlayed"), 1);
}

// Five entries are made, two each by mira and ada and one by tom, but three events are expected.
// The phones share the default seed, so tom's first draw is the code mira holds and his create
// flow gets past that refusal by itself.
TEST_F(RoomOptionsViewTest, OnlyTheFirstRoomOfADeviceIsReported) {
  Phone& mira = SignedIn("mira");
  Phone& tom = SignedIn("tom");
  Phone& ada = SignedIn("ada");
  const std::string miraRoom = CreateRoom(mira);
  const std::string tomRoom = CreateRoom(tom);
  BackToRoomSelection(mira);
  JoinRoom(mira, tomRoom);  // created first, so this join is not reported
  // JoinRoom also returns on a refusal, so this tells that the room was really entered.
  EXPECT_FALSE(mira.Rooms().IsShown());
  JoinRoom(ada, miraRoom);
  BackToRoomSelection(ada);
  EXPECT_NE(CreateRoom(ada), "");  // joined first, so this room is not reported
  EXPECT_EQ(ada.Rooms().lastOptionPressed, "create");

  // The events come back in the order they were stored, which is the order in which the phones
  // entered their first rooms.
  const std::vector<std::string> expected = {AccountId(mira) + ": FirstGameCreated",
                                             AccountId(tom) + ": FirstGameCreated",
                                             AccountId(ada) + ": FirstGameJoined"};
  EXPECT_EQ(Events(), expected);
}

TEST_F(RoomOptionsViewTest, ATakenCodeIsDrawnAgainWhileTheUserIsTold) {
  Phone& mira = SignedIn("mira", 5);
  Phone& tom = SignedIn("tom", 5);  // the same seed draws the same first code
  const std::string taken = CreateRoom(mira);

  // The message stands between the refused code and the next answer.
  tom.AnswerOncePerFrame();
  // The steps of CreateRoom are spelled out here because the error line has to be read in every
  // round of the wait, not only at its end.
  tom.Tap(kCreateGroup);
  tom.RunFor(kMove);
  tom.Tap(kCreateButton);
  bool told = false;
  // This runs before each frame. The result is latched in told, since the message need not be on
  // the screen any more when the room is finally entered.
  ASSERT_TRUE(tom.RunUntil([&] {
    if (tom.GameRoom().Self() != nullptr) return true;
    told = told || tom.Label(kCreateError).text ==
                       "The provided Room Code already exists. Please input a different one.";
    return false;
  }));
  EXPECT_TRUE(told);
  EXPECT_TRUE(tom.Logged("This Room Code is already in use."));
  const std::string code = tom.GameRoom().RoomData.Get()->RoomName;
  EXPECT_NE(code, taken);
  EXPECT_EQ(tom.GameRoom().RoomData.Get()->RoomOwner, AccountId(tom));
}

TEST_F(RoomOptionsViewTest, JoinFailuresShowTheirMessages) {
  Phone& mira = SignedIn("mira");
  // The playing and ending rooms hold only 2 players, so their refusal can come only from the
  // state; the waiting one holds 5, so its refusal can come only from the number.
  StoreRoom("22222222", "playing", 2);
  StoreRoom("33333333", "waiting", 5);
  StoreRoom("55555555", "ending", 2);

  const std::string wrongCode = "Input a valid Room Code of exactly 8 numbers.";
  const std::string noRoom = "We couldn't find a room with that code. Are you sure it's correct?";
  const std::string busy =
      "This room is currently playing. Ask the owner to let you know once their game is "
      "finished, and try joining again then.";
  struct Case {
    std::string code;
    // Whether the field's mark is on. It follows the length alone: 7 or 9 characters leave it off,
    // while 8 turn it on even when no room is found.
    bool markOn;
    std::string message;
  };
  const Case cases[] = {
      {"1234567", false, wrongCode},
      {"123456789", false, wrongCode},
      {" 1234567", true, noRoom},  // taken as typed, not trimmed
      {"abcdefgh", true, noRoom},  // letters pass the length test and reach the backend
      {"44444444", true, noRoom},
      {"22222222", true, busy},
      {"55555555", true, busy},
      {"33333333", true,
       "This room is full. Only up to 5 players can be in a room at the same time."},
  };
  for (const Case& c : cases) {
    // The quotes make the leading space of one code visible in a failure message.
    SCOPED_TRACE('"' + c.code + '"');
    JoinRoom(mira, c.code);
    // Mark gives null for a hidden mark, so this must stop the test before the next line follows
    // the pointer.
    ASSERT_NE(mira.Mark(kCodeField), nullptr);
    EXPECT_EQ(mira.Mark(kCodeField)->isOn(), c.markOn);
    EXPECT_EQ(mira.Label(kJoinError).text, c.message);
    EXPECT_FALSE(Active(mira, kLoading));
  }
  // Opening the join area and failing in it do not count as a last option; the create flow sets it
  // once a room is entered.
  EXPECT_EQ(mira.Rooms().lastOptionPressed, std::nullopt);
  EXPECT_EQ(mira.Platform().Preferences().GetInt("FirstGamePlayed"), 0);
}

// Guessing codes: the eleventh code within a minute that finds no room, and
// any code after it, is answered with a wait for the rest of the minute.
TEST_F(RoomOptionsViewTest, TooManyCodesThatFindNoRoomMakeTheUserWaitAMinute) {
  Phone& mira = SignedIn("mira");
  StoreRoom("22222222", "waiting", 2);
  const std::string noRoom = "We couldn't find a room with that code. Are you sure it's correct?";
  const std::string wait = "Too many attempts, wait a minute";
  // Ten different codes, 44444440 to 44444449, with the service's clock moved 2 s after each:
  // about 20 s in all, so the eleventh below still falls within the minute.
  for (int i = 0; i < 10; ++i) {
    JoinRoom(mira, "4444444" + std::to_string(i));
    ASSERT_EQ(mira.Label(kJoinError).text, noRoom) << i;
    AdvanceServiceClock(std::chrono::seconds(2));
  }
  JoinRoom(mira, "44444450");
  EXPECT_EQ(mira.Label(kJoinError).text, wait);
  JoinRoom(mira, "22222222");
  EXPECT_EQ(mira.Label(kJoinError).text, wait) << "a room that exists is held back too";
  EXPECT_TRUE(mira.Logged("Too many attempts to find a room."));

  // The clock now stands about 80 s after the first code and 60 s after the refused ones, so none
  // of them counts any more.
  AdvanceServiceClock(std::chrono::seconds(60));
  JoinRoom(mira, "44444451");
  EXPECT_EQ(mira.Label(kJoinError).text, noRoom);
  JoinRoom(mira, "22222222");
  EXPECT_NE(mira.GameRoom().Self(), nullptr) << "a minute later the code finds its room";
}

TEST_F(RoomOptionsViewTest, JoiningFromASecondDeviceOfTheSameAccountIsRefused) {
  Phone& mira = SignedIn("mira");
  const std::string code = CreateRoom(mira);
  // A tag of its own gives this phone its own data folder, so it starts signed out although it
  // will use mira's account. Mira stays in the room meanwhile, so the account is already among its
  // players.
  Phone& second = AddPhone("second");
  LogInThroughScreens(second, "mira@vesk.test", kPassword);
  ASSERT_TRUE(second.Rooms().IsShown());
  JoinRoom(second, code);
  EXPECT_EQ(second.Label(kJoinError).text,
            "Your account has already joined this room from another device. Please create a new "
            "account on your second device.");
}

TEST_F(RoomOptionsViewTest, TheAreasOpenAndCloseWithTheirButtons) {
  Phone& mira = SignedIn("mira");
  // The resting places are read before anything moves; all later heights are measured from them.
  const engine::Vec3 create = Local(mira, kCreateGroup);
  const engine::Vec3 join = Local(mira, kJoinGroup);
  const engine::Vec3 entry = Local(mira, kCodeEntry);
  auto& joinGroup = *mira.Find(kJoinGroup)->GetComponent<engine::Button>();
  EXPECT_FALSE(Active(mira, kCodeEntry));
  EXPECT_FALSE(Active(mira, kCreateBack));
  EXPECT_FALSE(Active(mira, kJoinBack));

  mira.Tap(kCreateGroup);
  mira.RunFor(kMove);
  // Opening the create area pushes the join group 2000 units down, and closing it must bring the
  // group back exactly.
  EXPECT_FLOAT_EQ(Local(mira, kJoinGroup).y, join.y - 2000);
  EXPECT_TRUE(Active(mira, kCreateBack));
  EXPECT_TRUE(mira.Find(kCreateButton)->GetComponent<engine::Button>()->interactable);
  mira.Tap(kCreateBack);
  mira.RunFor(kMove);
  EXPECT_FLOAT_EQ(Local(mira, kJoinGroup).y, join.y);
  EXPECT_FALSE(Active(mira, kCreateBack));

  mira.Tap(kJoinGroup);
  mira.RunFor(kMove);
  EXPECT_FALSE(joinGroup.interactable);
  EXPECT_TRUE(Active(mira, kCodeEntry));
  EXPECT_FLOAT_EQ(Local(mira, kCodeEntry).y, entry.y);
  // The open join group takes a place 300 below where the create group rested, so this is measured
  // from create and not from its own start.
  EXPECT_FLOAT_EQ(Local(mira, kJoinGroup).y, create.y - 300);
  EXPECT_TRUE(Active(mira, kJoinBack));
  mira.Tap(kJoinBack);
  mira.RunFor(kMove);
  EXPECT_TRUE(joinGroup.interactable);
  EXPECT_FALSE(Active(mira, kCodeEntry));
  EXPECT_FLOAT_EQ(Local(mira, kJoinGroup).y, join.y);
  EXPECT_FALSE(Active(mira, kJoinBack));
}

TEST_F(RoomOptionsViewTest, ShowWithAnErrorOpensTheAreaLastUsed) {
  Phone& mira = SignedIn("mira");
  const engine::Vec3 join = Local(mira, kJoinGroup);
  const engine::Vec3 entry = Local(mira, kCodeEntry);
  const std::string error = "An error occured. It was impossible to join the room at this time.";
  struct Case {
    std::optional<std::string> lastOption;
    bool joinArea;
  };
  // With no last option the create area opens, the same as after "create".
  const Case cases[] = {{std::nullopt, false}, {"create", false}, {"join", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastOption.value_or("none"));
    // Hiding first makes each pass a fresh opening of the screen.
    mira.Rooms().Hide();
    mira.Rooms().lastOptionPressed = c.lastOption;
    mira.Rooms().Show(error);
    mira.RunFor(kMove);
    // The label of the other area must be empty. In the third pass this also shows that the create
    // error written in the second is gone.
    EXPECT_EQ(mira.Label(kJoinError).text, c.joinArea ? error : "");
    EXPECT_EQ(mira.Label(kCreateError).text, c.joinArea ? "" : error);
    EXPECT_EQ(Active(mira, kCodeEntry), c.joinArea);
    if (c.joinArea) {
      EXPECT_FLOAT_EQ(Local(mira, kCodeEntry).y, entry.y);
      EXPECT_TRUE(Active(mira, kJoinBack));
    } else {
      // The first two passes expect the same offset from the original place; if Hide and Show did
      // not put the group back, the second would find it 4000 lower.
      EXPECT_FLOAT_EQ(Local(mira, kJoinGroup).y, join.y - 2000);
      EXPECT_TRUE(Active(mira, kCreateBack));
    }
  }
}

}  // namespace
}  // namespace vesk::testing
