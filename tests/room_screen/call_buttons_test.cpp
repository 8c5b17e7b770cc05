// The local tile's camera and microphone buttons, and what the other phones
// show of a camera turned off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/text.h"
#include "platform/video/video_engine.h"
#include "room_screen/game_room_view.h"
#include "tests/room_screen/room_fixture.h"
#include "tests/room_screen/write_picture.h"

namespace vesk::testing {
namespace {

// Path of the player's own tile, with a closing slash so that a button's name can be appended.
// Where that name is a literal it is wrapped in std::string, since two character pointers cannot
// be added.
constexpr const char* kLocalTile = "MainPage/VideoChats/Layout5Players/PlayerActivatedBorder/";

// Reads what a player would see, the texts on tiles and buttons, so the tests cover the way from a
// tap on one phone to the screens of the others.
class CallButtonsTest : public RoomTest {
 protected:
  // What the tile showing uid on phone says over its picture; "" when
  // nothing, "?" when no tile shows uid.
  static std::string TileSays(Phone& phone, std::uint32_t uid) {
    const int index = phone.Room().Tiles().TileIndexOf(uid);
    if (index < 0) return "?";
    return Says(phone.Room().Tiles()._chatViews[index]->Find("VideoState"));
  }
  static std::string Says(const engine::Element* state) {
    // A state that is itself active but sits under a hidden parent is not seen either, hence the
    // check through the hierarchy.
    if (state == nullptr || !state->activeInHierarchy()) return "";
    return state->GetComponentInChildren<engine::Text>()->text;
  }
  static std::string Label(Phone& phone, const std::string& button) {
    return phone.Find(kLocalTile + button)->GetComponentInChildren<engine::Text>()->text;
  }
};

TEST_F(CallButtonsTest, ACameraTurnedOffShowsItsPlayersNameOnEveryOtherPhone) {
  std::vector<Phone*> phones = PhonesInRoom(3);
  Phone& guest = *phones[1];
  const std::uint32_t uid = guest.Room().Session().userUid;
  // The guest's own uid has no tile in the list on the guest's phone, which shows its player in
  // the local tile instead, so the answer there is "?".
  for (Phone* phone : phones) EXPECT_EQ(TileSays(*phone, uid), phone == &guest ? "?" : "");

  guest.Tap(kLocalTile + std::string("CameraButton"));
  // A few frames let the change travel to the other phones before their tiles are read.
  Frames(5);
  EXPECT_FALSE(guest.Room().mRtcEngine->localVideoEnabled());
  EXPECT_EQ(Label(guest, "CameraButton"), "CAM\nOFF");
  EXPECT_EQ(Says(guest.Find(kLocalTile + std::string("PlayerVideoMask/VideoState"))), "camera off");
  EXPECT_EQ(TileSays(*phones[0], uid), guest.Nickname());
  EXPECT_EQ(TileSays(*phones[2], uid), guest.Nickname());
  Frames(30);
  // The pictures are written for a person to look at; no check here depends on them.
  WritePicture(*phones[2], "room_pictures", "camera_off_other");
  WritePicture(guest, "room_pictures", "camera_off_guest");

  guest.Tap(kLocalTile + std::string("CameraButton"));
  Frames(5);
  EXPECT_EQ(Label(guest, "CameraButton"), "CAM");
  EXPECT_EQ(Says(guest.Find(kLocalTile + std::string("PlayerVideoMask/VideoState"))), "");
  EXPECT_EQ(TileSays(*phones[0], uid), "");
  EXPECT_EQ(TileSays(*phones[2], uid), "");
}

// The camera goes off before the late phone joins, so that phone never sees the change happen and
// has to be told the state on arrival.
TEST_F(CallButtonsTest, AJoinerLearnsOfACameraAlreadyOff) {
  std::vector<Phone*> phones = PhonesInRoom(2);
  Phone& owner = *phones[0];
  owner.Tap("OptionsPopup/CloseButton");
  owner.Tap(kLocalTile + std::string("CameraButton"));
  Frames(5);
  Phone& late = AddPhone("Late");
  JoinRoom(late, owner.Room().RoomData.Get()->RoomName);
  late.Room().Show();
  // Waits for the owner's tile to exist on the late phone, since TileSays would otherwise answer
  // "?" whatever the camera does.
  ASSERT_TRUE(RunUntil([&] {
    return Waiting(late) && late.Room().Tiles().TileIndexOf(owner.Room().Session().userUid) >= 0;
  }));
  Frames(5);
  EXPECT_EQ(TileSays(late, owner.Room().Session().userUid), owner.Nickname());
}

TEST_F(CallButtonsTest, TheMicrophoneButtonMutesTheVoiceAndTurnsItOnAgain) {
  Phone& ada = *PhonesInRoom(1)[0];
  ada.Tap("OptionsPopup/CloseButton");
  video_client::VideoEngine& engine = *ada.Room().mRtcEngine;
  EXPECT_FALSE(engine.localAudioMuted());
  ada.Tap(kLocalTile + std::string("MicrophoneButton"));
  // The engine's state and the button's label are both checked after each tap, so neither can
  // change without the other.
  EXPECT_TRUE(engine.localAudioMuted());
  EXPECT_EQ(Label(ada, "MicrophoneButton"), "MIC\nOFF");
  ada.Tap(kLocalTile + std::string("MicrophoneButton"));
  EXPECT_FALSE(engine.localAudioMuted());
  EXPECT_EQ(Label(ada, "MicrophoneButton"), "MIC");
}

}  // namespace
}  // namespace vesk::testing
