// The room screen itself: rebuilding, starting clean, the states' clean-up
// and the message step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/text.h"
#include "room_screen/game_room_view.h"
#include "tests/room_screen/room_fixture.h"

namespace vesk::testing {
namespace {

using State = GameRoomView::State;

class RoomScreenTest : public RoomTest {};

// Self() is null after Hide() and Show() builds another element, so the first pointer is kept to
// tell a rebuilt screen from the old one shown again. It is only compared, never followed.
TEST_F(RoomScreenTest, AReopenedScreenIsNewAndEachButtonFiresOnce) {
  Phone& ada = *PhonesInRoom(1)[0];
  GameRoomView& room = ada.Room();
  engine::Element* first = room.Self();
  room.Hide();
  EXPECT_EQ(room.Self(), nullptr);
  room.Show();
  ASSERT_TRUE(RunUntil([&] { return Waiting(ada); }));
  EXPECT_NE(room.Self(), first);

  ada.Tap("OptionsPopup/CloseButton");
  ada.Tap("MainPage/AudioButton");
  // The selection must stand at 1 after one tap; a button wired twice by the reopening would
  // handle the tap twice.
  EXPECT_EQ(room.currentAudioSelection, 1);
  ada.Tap("MainPage/OptionsButton");
  EXPECT_TRUE(ada.Shown("OptionsPopup"));
  // Pinned near the top edge of the screen.
  EXPECT_FLOAT_EQ(ada.Find("MainPage/OptionsButton")->localPosition().y, 960 - 50);
}

TEST_F(RoomScreenTest, AnOpenedRoomStartsClean) {
  Phone& ada = *PhonesInRoom(1)[0];
  GameRoomView& room = ada.Room();
  room.ChangeNavigationState(State::PLAYING);
  // A leftover state and an unread move are planted before the exit, so that whatever survives it
  // would show in the next room.
  room.Session().gameQueue.push_back(GameAction(0, 0, "StartGame", ""));
  room.OnExitButtonClick();
  ASSERT_EQ(room.Self(), nullptr);

  CreateRoom(ada);
  room.Show();
  EXPECT_EQ(room.CurrentState(), State::WAITING);
  EXPECT_TRUE(room.Session().gameQueue.empty());
  ASSERT_TRUE(RunUntil([&] { return Waiting(ada); }));
  // The frames run until the room waits give a leftover move time to be played and logged.
  EXPECT_FALSE(ada.LogHas("Move 0"));
}

TEST_F(RoomScreenTest, TheWaitingRoomClearsCardsButKeepsTheTable) {
  Phone& ada = *PhonesInRoom(1)[0];
  GameRoomView& room = ada.Room();
  engine::Element* hand = ada.Find("MainPage/VideoChats/PlayerCards/Scroll View/Viewport/Content");
  engine::Element* table = ada.Find("MainPage/CentralVeskGame/PlayingState");
  for (int i = 0; i < 3; ++i) hand->CreateChild("Card");
  table->CreateChild("Landed");
  table->CreateChild("Circle");
  // The children are made by hand, so no game has to run, and the clean-up is checked straight
  // after the state change.
  room.ChangeNavigationState(State::WAITING);
  EXPECT_EQ(hand->ChildCount(), 0u);
  std::vector<std::string> kept;
  for (const auto& child : table->children()) kept.push_back(child->name());
  // The clean-up goes by name: of the two children added, "Landed" goes while the second "Circle"
  // stays, last in order behind the table's own five.
  EXPECT_EQ(kept, (std::vector<std::string>{"Circle", "TurnCircle", "VeskDeck", "ActiveCard",
                                            "ReverseAnimation", "Circle"}));
}

TEST_F(RoomScreenTest, AMessageTakesOverTheScreenUntilConfirmed) {
  Phone& ada = *PhonesInRoom(1)[0];
  GameRoomView& room = ada.Room();
  ada.Tap("OptionsPopup/CloseButton");
  // The third argument decides whether the confirm button shows, and the fourth is the state that
  // the button leads to.
  room.ShowMessage("Hold on", "The room is busy.", true, State::WAITING);
  EXPECT_FALSE(ada.Shown("MainPage"));
  EXPECT_EQ(ada.Find("MessageStep/TitleText")->GetComponent<engine::Text>()->text, "Hold on");
  EXPECT_EQ(ada.Find("MessageStep/Description")->GetComponent<engine::Text>()->text,
            "The room is busy.");
  ada.Tap("MessageStep/ConfirmButton");
  EXPECT_EQ(room.CurrentState(), State::WAITING);
  EXPECT_TRUE(ada.Shown("MainPage/CentralVeskGame/WaitingState"));
  EXPECT_FALSE(ada.Shown("MessageStep"));

  room.ShowMessage("No button", "", false, State::WAITING);
  EXPECT_FALSE(ada.Shown("MessageStep/ConfirmButton"));
}

}  // namespace
}  // namespace vesk::testing
