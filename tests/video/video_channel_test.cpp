// Joining and leaving the room's channel: failures on the way in, closing the
// screen early, pause and quit, and the permissions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/platform.h"
#include "platform/engine/text.h"
#include "room_screen/game_room_view.h"
#include "screens/room_options_view.h"
#include "tests/room_screen/room_fixture.h"
#include "video/agora_handler.h"

namespace vesk::testing {
namespace {

constexpr const char* kConnectionLost = "An error occured. Please check your internet connection.";
constexpr const char* kJoinFailed =
    "An error occured. It was impossible to join the room at this time.";

// Whether the room selection screen is open and shows text somewhere.
bool SelectionShows(Phone& phone, const std::string& text) {
  engine::Element* self = phone.Selection().Self();
  if (self == nullptr) return false;
  std::vector<engine::Text*> texts;
  self->GetComponentsInChildren(texts);
  for (engine::Text* label : texts) {
    if (label->text == text && label->element().activeInHierarchy()) return true;
  }
  return false;
}

AgoraHandler& Agora(Phone& phone) {
  return *phone.Platform().FindRoot("App")->GetComponent<AgoraHandler>();
}

class VideoChannelTest : public RoomTest {
 protected:
  // Ada waits alone in her room; Bo is in its record but has not opened it.
  void SetUp() override {
    ada_ = &AddPhone("Ada");
    bo_ = &AddPhone("Bo");
    code_ = CreateRoom(*ada_);
    ada_->Room().Show();
    ASSERT_TRUE(RunUntil([&] { return Waiting(*ada_); }));
    JoinRoom(*bo_, code_);
  }

  nlohmann::ordered_json BoEntry() {
    return Stored("gameRooms/" + code_ + "/Players/" + bo_->AccountId());
  }

  Phone* ada_ = nullptr;
  Phone* bo_ = nullptr;
  std::string code_;
};

TEST_F(VideoChannelTest, ALostConnectionWhileJoiningGoesBackWithItsMessage) {
  GameRoomView& room = bo_->Room();
  room.Show();
  video_->CutConnection(room.mRtcEngine->connection());
  bo_->Frame();
  EXPECT_EQ(room.Self(), nullptr);
  EXPECT_TRUE(SelectionShows(*bo_, kConnectionLost));
  // Nothing reaches the backend from a lost connection; the entry stays.
  Frames(5);
  EXPECT_EQ(BoEntry().value("AgoraID", ""), "none");
}

TEST_F(VideoChannelTest, ClosingBeforeTheJoinLeavesTheChannelButNotTheRecord) {
  GameRoomView& room = bo_->Room();
  room.Show();
  room.Hide();
  ASSERT_TRUE(RunUntil([&] { return ada_->LogHas("reason = Quit"); }));
  EXPECT_EQ(BoEntry().value("AgoraID", ""), "none");
  EXPECT_EQ(ada_->Room().Session().listOfUsers.size(), 1u);
}

TEST_F(VideoChannelTest, AFailedUidWriteLeavesTheRoomWithTheJoinMessage) {
  GameRoomView& room = bo_->Room();
  room.Show();
  backend_->FailNextWrite("the disk is full");
  ASSERT_TRUE(RunUntil([&] { return room.Self() == nullptr; }));
  EXPECT_TRUE(SelectionShows(*bo_, kJoinFailed));
  EXPECT_TRUE(RunUntil([&] { return BoEntry().is_null(); }));
}

TEST_F(VideoChannelTest, ARecordThatLostThePlayerIsNotWrittenBack) {
  // Bo's entry goes while his screen joins the channel.
  Task<void> removal = bo_->Await(bo_->Instance()
                                      .Backend()
                                      .Root()
                                      .Child("gameRooms/" + code_ + "/Players/" + bo_->AccountId())
                                      .RemoveValue());
  ASSERT_TRUE(removal.Succeeded()) << removal.Error().message;
  auto room = std::make_shared<RoomModel>(*bo_->Room().RoomData.Get());
  room->Players.Erase(bo_->AccountId());
  bo_->Room().RoomData.Set(room);

  bo_->Room().Show();
  ASSERT_TRUE(RunUntil([&] { return bo_->Room().Self() == nullptr; }));
  EXPECT_TRUE(SelectionShows(*bo_, kJoinFailed));
  Frames(5);
  EXPECT_TRUE(BoEntry().is_null());
}

TEST_F(VideoChannelTest, OpeningTwiceKeepsOnePauseAndOneQuitListener) {
  GameRoomView& room = ada_->Room();
  room.Show();
  ASSERT_TRUE(RunUntil([&] { return Waiting(*ada_); }));
  EXPECT_EQ(Agora(*ada_).ApplicationPaused.ListenerCount(), 1u);
  EXPECT_EQ(Agora(*ada_).ApplicationQuit.ListenerCount(), 1u);

  ada_->Platform().RaisePause(true);
  ada_->Platform().RaisePause(false);
  EXPECT_EQ(ada_->LogCount("video: video off"), 1);
  EXPECT_EQ(ada_->LogCount("video: video on"), 3);  // two joins and the return

  // Quitting takes Ada out of the room (the last one: it goes) and ends the engine.
  ada_->Platform().RaiseQuit();
  ASSERT_TRUE(RunUntil([&] { return room.mRtcEngine == nullptr; }));
  EXPECT_TRUE(Stored("gameRooms/" + code_ + "/Players/" + ada_->AccountId()).is_null());
}

TEST_F(VideoChannelTest, RefusedPermissionsAreAskedForEveryFrame) {
  Phone& refused = AddPhone("Cyd", /*refusePermissions=*/true);
  const int before = refused.Platform().Permissions().RequestCount("android.permission.CAMERA");
  for (int i = 0; i < 3; ++i) refused.Frame();
  for (const char* permission : {"android.permission.RECORD_AUDIO", "android.permission.CAMERA"}) {
    EXPECT_EQ(refused.Platform().Permissions().RequestCount(permission), before + 3) << permission;
  }
  EXPECT_EQ(
      refused.Platform().Permissions().Requested(),
      (std::vector<std::string>{"android.permission.RECORD_AUDIO", "android.permission.CAMERA"}));
  // Granted on an ordinary desktop: asked once.
  EXPECT_EQ(ada_->Platform().Permissions().RequestCount("android.permission.CAMERA"), 1);
}

}  // namespace
}  // namespace vesk::testing
