// Leaving the room: exit with the hand-over, closing it for everybody, and
// the keep-playing countdown after the owner ends a game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/network_controller.h"
#include "platform/engine/text.h"
#include "room_screen/game_room_view.h"
#include "screens/room_options_view.h"
#include "tests/room_screen/room_fixture.h"

namespace vesk::testing {
namespace {

using State = GameRoomView::State;

// Both halves matter: the room screen's instance is gone, and the room selection is up in its
// place.
bool Left(Phone& phone) {
  return phone.Room().Self() == nullptr && phone.Selection().IsShown();
}

// Needs the room screen open and a text element at path, because Find gives null otherwise.
std::string TextOf(Phone& phone, const std::string& path) {
  return phone.Find(path)->GetComponent<engine::Text>()->text;
}

class LeavingTest : public RoomTest {};

TEST_F(LeavingTest, TheOwnerWhoExitsHandsTheRoomOver) {
  std::vector<Phone*> phones = PhonesInRoom(3);
  Phone& ada = *phones[0];
  Phone& bo = *phones[1];
  Phone& cyd = *phones[2];
  const std::string code = ada.Room().RoomData.Get()->RoomName;
  EXPECT_FALSE(bo.Shown("OptionsPopup/EndButton") || cyd.Shown("OptionsPopup/EndButton"));

  // Tap needs a visible element, so this step also relies on the owner's options popup being open
  // once the room is ready.
  ada.Tap("OptionsPopup/QuitButton");
  EXPECT_TRUE(Left(ada));
  ASSERT_TRUE(
      RunUntil([&] { return bo.Shown("HostChangePopup") && cyd.Shown("HostChangePopup"); }));
  for (Phone* other : {&bo, &cyd}) {
    EXPECT_EQ(TextOf(*other, "HostChangePopup/Description"),
              "Ada\nhas left the game.\n\nBo\nis the new host.");
    EXPECT_EQ(other->Room().Session().listOfUsers.size(), 2u);
  }
  EXPECT_TRUE(Stored("gameRooms/" + code + "/Players/" + ada.AccountId()).is_null());
  // Bo joined before Cyd, since RoomOf lets the phones in one after another, and the room passes
  // to him.
  EXPECT_EQ(Stored("gameRooms/" + code + "/RoomOwner"), bo.AccountId());

  // Bo runs the room now.
  bo.Tap("HostChangePopup/ContinueButton");
  EXPECT_FALSE(bo.Shown("HostChangePopup"));
  bo.Tap("MainPage/OptionsButton");
  EXPECT_TRUE(bo.Shown("OptionsPopup/EndButton"));
  EXPECT_TRUE(bo.Shown("MainPage/CentralVeskGame/WaitingState/StartGame"));
  EXPECT_TRUE(cyd.Shown("MainPage/CentralVeskGame/WaitingState/WaitingForRoomOwnerToStart"));
}

TEST_F(LeavingTest, EndClosesTheRoomForEverybodyTheOwnerIncluded) {
  std::vector<Phone*> phones = PhonesInRoom(3);
  Phone& ada = *phones[0];
  const std::string code = ada.Room().RoomData.Get()->RoomName;
  ada.Tap("OptionsPopup/EndButton");
  EXPECT_TRUE(Left(ada));
  EXPECT_TRUE(RunUntil([&] { return Left(*phones[1]) && Left(*phones[2]); }));
  // Writes may still be on their way when the screens have closed, so the stored room is polled.
  // Either the record is gone, or it is marked closed and holds no players.
  EXPECT_TRUE(RunUntil([&] {
    const nlohmann::ordered_json room = Stored("gameRooms/" + code);
    return room.is_null() || (room.value("RoomState", "") == "closed" && !room.contains("Players"));
  }));
}

TEST_F(LeavingTest, TheOwnersRestartEndsTheGameAndTheCountdownLeavesAtZero) {
  std::vector<Phone*> phones = PhonesInRoom(2);
  Phone& ada = *phones[0];
  Phone& bo = *phones[1];
  const std::string code = ada.Room().RoomData.Get()->RoomName;
  // The open popup hides MainPage/OptionsButton, as checked further down, so it has to be closed
  // before that button can be tapped.
  ada.Tap("OptionsPopup/CloseButton");
  Task<void> begin = ada.Await(ada.Controller().BeginVeskGameFromRoom(code, nullptr));
  ASSERT_TRUE(begin.Succeeded()) << begin.Error().message;
  ASSERT_TRUE(RunUntil([&] {
    return ada.Room().CurrentState() == State::PLAYING &&
           bo.Room().CurrentState() == State::PLAYING;
  }));

  // While a game runs the code gives way to a note, and only the owner may restart.
  for (Phone* phone : phones) phone->Tap("MainPage/OptionsButton");
  EXPECT_TRUE(ada.Shown("OptionsPopup/RestartButton"));
  EXPECT_FALSE(bo.Shown("OptionsPopup/RestartButton") || bo.Shown("OptionsPopup/EndButton"));
  for (Phone* phone : phones) {
    EXPECT_TRUE(phone->Shown("OptionsPopup/RoomClosedText"));
    EXPECT_FALSE(phone->Shown("OptionsPopup/CodeText") || phone->Shown("OptionsPopup/ShareButton"));
    EXPECT_FALSE(phone->Shown("MainPage/OptionsButton") || phone->Shown("MainPage/AudioButton"));
  }
  bo.Tap("OptionsPopup/CloseButton");

  ada.Tap("OptionsPopup/RestartButton");
  ASSERT_EQ(ada.Room().CurrentState(), State::ENDING);
  EXPECT_EQ(TextOf(ada, "MainPage/CentralVeskGame/WinState/WonText"), "Owner has closed the game!");
  EXPECT_FALSE(ada.Find("MainPage/CentralVeskGame/WinState")->GetChild(0)->activeSelf());

  // Six seconds of the reason (the tap's frame counts), then the waiting room
  // with the countdown.
  int frames = 1;
  while (ada.Room().CurrentState() == State::ENDING && frames < 400) {
    Frames();
    ++frames;
  }
  // 6 s at 60 frames a second are 360 frames; the one more leaves room for rounding when steps of
  // 1/60 s are added up.
  EXPECT_GE(frames, 360);
  EXPECT_LE(frames, 361);
  ASSERT_TRUE(ada.Shown("KeepPlaying"));
  const std::string countdown = "KeepPlaying/CountDownText";
  Frames();
  // Seconds are rounded up: with a fraction of the first one gone the text still says 10, and the
  // last text before leaving is 1, not 0.
  EXPECT_EQ(TextOf(ada, countdown), "10");

  frames = 1;
  std::string last;
  while (ada.Room().Self() != nullptr && frames < 700) {
    // Read before the frame, because the frame that reaches zero closes the screen and the text
    // goes with it. The count starts at 1 for the frame already run above, so 10 s come to 600.
    last = TextOf(ada, countdown);
    Frames();
    ++frames;
  }
  EXPECT_EQ(last, "1");
  EXPECT_GE(frames, 600);
  EXPECT_LE(frames, 601);
  EXPECT_TRUE(Left(ada));
  // The reset brought Bo back to the waiting room.
  EXPECT_EQ(bo.Room().CurrentState(), State::WAITING);
}

TEST_F(LeavingTest, KeepPlayingStaysInTheRoom) {
  std::vector<Phone*> phones = PhonesInRoom(2);
  Phone& ada = *phones[0];
  GameRoomView& room = ada.Room();
  // Sets the countdown up by hand instead of playing a game to its end: ten seconds left and the
  // panel visible.
  room.quitGameTimer = 10;
  ada.Find("KeepPlaying")->SetActive(true);
  ada.Tap("KeepPlaying/ContinueButton");
  EXPECT_FALSE(ada.Shown("KeepPlaying"));
  // 700 frames are about 11.7 s, more than the ten the countdown had, so a timer still running
  // would have closed the screen by now.
  Frames(700);
  EXPECT_NE(room.Self(), nullptr);
}

}  // namespace
}  // namespace vesk::testing
