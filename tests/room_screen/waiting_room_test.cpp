// The waiting room: who sees what, the one-time host question and sharing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/network_controller.h"
#include "platform/engine/platform.h"
#include "room/room_session.h"
#include "room_screen/game_room_view.h"
#include "screens/start_game_question_view.h"
#include "tests/room_screen/room_fixture.h"

namespace vesk::testing {
namespace {

constexpr const char* kWaiting = "MainPage/CentralVeskGame/WaitingState/";

// What the waiting room shows: awaiting players, start button, waiting for
// the owner.
std::vector<bool> Shows(Phone& phone) {
  return {phone.Shown(std::string(kWaiting) + "AwaitingPlayersInfo"),
          phone.Shown(std::string(kWaiting) + "StartGame"),
          phone.Shown(std::string(kWaiting) + "WaitingForRoomOwnerToStart")};
}

class WaitingRoomTest : public RoomTest {};

TEST_F(WaitingRoomTest, TheOwnerMayStartOnceASecondPlayerIsThere) {
  Phone& ada = AddPhone("Ada");
  Phone& bo = AddPhone("Bo");
  const std::string code = CreateRoom(ada);
  ada.Room().Show();
  ASSERT_TRUE(RunUntil([&] { return Waiting(ada); }));
  EXPECT_EQ(Shows(ada), (std::vector<bool>{true, false, false}));
  // The owner sees the code and the share button first.
  EXPECT_TRUE(ada.Shown("OptionsPopup/CodeText"));
  EXPECT_TRUE(ada.Shown("OptionsPopup/ShareButton"));

  // Bo in the record without a uid yet does not count.
  JoinRoom(bo, code);
  Frames(3);
  EXPECT_EQ(Shows(ada), (std::vector<bool>{true, false, false}));

  bo.Room().Show();
  ASSERT_TRUE(RunUntil([&] { return Waiting(bo) && ada.Room().Session().listOfUsers.size() == 2; }));
  EXPECT_EQ(Shows(ada), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(Shows(bo), (std::vector<bool>{false, false, true}));
  EXPECT_FALSE(bo.Shown("OptionsPopup"));
}

TEST_F(WaitingRoomTest, TheHostQuestionComesOncePerDevice) {
  std::vector<Phone*> phones = PhonesInRoom(2);
  Phone& ada = *phones[0];
  StartGameQuestionView& question = ada.Question();
  // Every start begins a game (its first move is the owner's own); the
  // owner's reset brings the room back to waiting for the next press.
  int starts = 0;
  ada.Room().Session().moveApplied.AddListener([&](const GameAction& move, bool) {
    if (move.Action == "StartGame") ++starts;
  });
  const std::string code = ada.Room().RoomData.Get()->RoomName;
  auto startedThenReset = [&](int expected) {
    ASSERT_TRUE(RunUntil([&] { return starts == expected; }));
    Task<void> reset = ada.Await(ada.Controller().ResetGameRoom(code, nullptr, false));
    ASSERT_TRUE(reset.Succeeded());
    ASSERT_TRUE(RunUntil([&] { return Waiting(ada); }));
  };
  ada.Tap("OptionsPopup/CloseButton");
  const std::string start = std::string(kWaiting) + "StartGame";

  ada.Tap(start);
  ASSERT_NE(question.Self(), nullptr);
  EXPECT_EQ(ada.Platform().Preferences().GetInt("ShowedHostWarning"), 1);
  engine::Element* second = question.Self()->Find("SecondQuestion");
  EXPECT_FALSE(second->activeSelf());
  ada.Tap(question.Self()->Find("FirstQuestion/ButtonsHolder/NoButton"));
  EXPECT_TRUE(second->activeSelf());
  EXPECT_FALSE(question.Self()->Find("FirstQuestion")->activeSelf());
  ada.Tap(question.Self()->Find("SecondQuestion/ButtonsHolder/OkButton"));
  EXPECT_EQ(question.Self(), nullptr);
  Frames(10);
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(ada.Room().CurrentState(), GameRoomView::State::WAITING);

  ada.Tap(start);
  EXPECT_EQ(question.Self(), nullptr);
  startedThenReset(1);

  // A screen opened again still remembers the device's answer.
  ada.Room().Hide();
  ada.Room().Show();
  ASSERT_TRUE(RunUntil([&] { return Waiting(ada) && ada.Room().Session().listOfUsers.size() == 2; }));
  ada.Tap("OptionsPopup/CloseButton");
  ada.Tap(start);
  EXPECT_EQ(question.Self(), nullptr);
  startedThenReset(2);

  // On a device that has never asked, "Yes" starts at once.
  ada.Platform().Preferences().DeleteKey("ShowedHostWarning");
  ada.Room().Hide();
  ada.Room().Show();
  ASSERT_TRUE(RunUntil([&] { return Waiting(ada) && ada.Room().Session().listOfUsers.size() == 2; }));
  ada.Tap("OptionsPopup/CloseButton");
  ada.Tap(start);
  ASSERT_NE(question.Self(), nullptr);
  // Opening the open popup changes nothing.
  question.Show();
  EXPECT_TRUE(question.Self()->Find("FirstQuestion")->activeSelf());
  ada.Tap(question.Self()->Find("FirstQuestion/ButtonsHolder/YesButton"));
  EXPECT_EQ(question.Self(), nullptr);
  ASSERT_TRUE(RunUntil([&] { return starts == 3; }));
}

TEST_F(WaitingRoomTest, SharingPutsTheCodeInEveryPlaceholder) {
  std::vector<Phone*> phones = PhonesInRoom(1);
  Phone& ada = *phones[0];
  const std::string code = ada.Room().RoomData.Get()->RoomName;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Join me: {code}", "Join me: " + code},
      {"{code} or {code}", code + " or " + code},
      {"No code here", "No code here"},
  };
  for (const auto& [shareText, shared] : cases) {
    ada.Controller().ShareText = shareText;
    ada.Tap("OptionsPopup/ShareButton");
    ASSERT_FALSE(ada.Platform().Share().shared().empty());
    EXPECT_EQ(ada.Platform().Share().shared().back().text, shared);
    EXPECT_EQ(ada.Platform().Share().shared().back().subject, "");
  }
}

}  // namespace
}  // namespace vesk::testing
