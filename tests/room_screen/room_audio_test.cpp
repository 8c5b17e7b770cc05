// The audio selection and the sound effects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/audio_output.h"
#include "platform/engine/image.h"
#include "platform/engine/platform.h"
#include "room_screen/game_room_view.h"
#include "tests/room_screen/room_fixture.h"

namespace vesk::testing {
namespace {

// Binary mode keeps the bytes as they are for an exact comparison. A missing file reads as an
// empty string, so check first that it exists.
std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class RoomAudioTest : public RoomTest {
 protected:
  // The open options popup hides MainPage/AudioButton, so it is closed before a test taps that
  // button.
  void SetUp() override {
    ada_ = PhonesInRoom(1)[0];
    ada_->Tap("OptionsPopup/CloseButton");
  }

  // Throws std::bad_cast if the platform has some other audio output, which fails the test.
  engine::RecordingAudioOutput& Audio() {
    return dynamic_cast<engine::RecordingAudioOutput&>(ada_->Platform().Audio());
  }

  Phone* ada_ = nullptr;
};

TEST_F(RoomAudioTest, TheAudioButtonStepsThroughItsThreeSelections) {
  GameRoomView& room = ada_->Room();
  struct Step {
    int selection;
    bool buttonImage;
    bool noSfx;
    bool noAudio;
    int volume;
    bool effectsPlay;
  };
  // The order counts, because each tap goes on from the selection before it: at 1 only the effects
  // stop, at 2 both volumes drop to 0 as well, and the third tap is back at 0 with everything on.
  const std::vector<Step> steps = {
      {1, false, true, false, 100, false},
      {2, false, false, true, 0, false},
      {0, true, false, false, 100, true},
  };
  for (const Step& step : steps) {
    ada_->Tap("MainPage/AudioButton");
    EXPECT_EQ(room.currentAudioSelection, step.selection);
    EXPECT_EQ(ada_->Find("MainPage/AudioButton")->GetComponent<engine::Image>()->enabled(),
              step.buttonImage);
    EXPECT_EQ(ada_->Shown("MainPage/AudioButton/NoSFX"), step.noSfx);
    EXPECT_EQ(ada_->Shown("MainPage/AudioButton/NoAudio"), step.noAudio);
    EXPECT_EQ(room.mRtcEngine->playbackSignalVolume(), step.volume);
    EXPECT_EQ(room.mRtcEngine->audioMixingVolume(), step.volume);
    // Only the difference is checked, so sounds played before this point do not matter.
    const std::size_t played = Audio().played().size();
    room.PlaySound(10);
    EXPECT_EQ(Audio().played().size(), played + (step.effectsPlay ? 1 : 0)) << step.selection;
  }
}

TEST_F(RoomAudioTest, ANewRoomStartsWithEverythingOn) {
  GameRoomView& room = ada_->Room();
  ada_->Tap("MainPage/AudioButton");
  ada_->Tap("MainPage/AudioButton");
  ASSERT_EQ(room.mRtcEngine->playbackSignalVolume(), 0);
  room.OnExitButtonClick();
  // CreateRoom makes the new room current, and Show then opens the screen on it. No frame follows
  // before the checks, so the reset must be done when Show returns.
  CreateRoom(*ada_);
  room.Show();
  EXPECT_EQ(room.currentAudioSelection, 0);
  EXPECT_EQ(room.mRtcEngine->playbackSignalVolume(), 100);
  EXPECT_EQ(room.mRtcEngine->audioMixingVolume(), 100);
}

TEST_F(RoomAudioTest, EffectsPlayFromTheDataFolderCopiedOnceAndOverlap) {
  GameRoomView& room = ada_->Room();
  room.PlaySound(-1);
  EXPECT_TRUE(Audio().played().empty());

  const std::filesystem::path copy = ada_->Platform().DataFolder() / "card dealing.mp3";
  EXPECT_FALSE(std::filesystem::exists(copy));
  room.PlaySound(1);
  ASSERT_TRUE(std::filesystem::exists(copy));
  EXPECT_EQ(Read(copy), Read(ada_->Platform().AssetsFolder() / "Sounds" / "card dealing.mp3"));

  // Played from the copy from now on, never copied again.
  { std::ofstream(copy, std::ios::binary | std::ios::trunc) << "kept"; }
  // The stream above was a temporary, so its text is flushed and the file closed before this call.
  // Another copy would replace that text.
  room.PlaySound(1);
  room.PlaySound(9);
  EXPECT_EQ(Read(copy), "kept");
  // Stops the test before the indexes below could run past the end. The call with -1 added
  // nothing, which leaves three.
  ASSERT_EQ(Audio().played().size(), 3u);
  EXPECT_EQ(Audio().played()[1].file, copy);
  EXPECT_EQ(Audio().played()[2].file, ada_->Platform().DataFolder() / "Win.mp3");
  // Every effect has an id of its own, so effects overlap.
  EXPECT_EQ(Audio().played()[0].id + 1, Audio().played()[1].id);
  EXPECT_EQ(Audio().played()[1].id + 1, Audio().played()[2].id);
  EXPECT_EQ(Audio().played()[2].gainPercent, 100);
}

}  // namespace
}  // namespace vesk::testing
