/*
 * Plays effects and sets volumes through the video engine of one test device, then reads what
 * arrived at an audio output that records instead of sounding. Refused calls must return false and
 * leave both the recorder and the stored volumes as they were.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/video/video_device.h"

namespace vesk::video_client {
namespace {

using testing::VideoDevice;

class VideoAudioTest : public ::testing::Test {
 protected:
  VideoAudioTest() {
    std::filesystem::create_directories(device.folder / "data");
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // test plays it.
    std::ofstream(sound) << "sound";
  }
  const engine::RecordingAudioOutput& output() {
    // The reference cast throws std::bad_cast if the platform has another kind of output.
    return dynamic_cast<const engine::RecordingAudioOutput&>(device.platform->Audio());
  }

  services::video::Service service;
  VideoDevice device{service, "phone-1"};
  std::filesystem::path sound = device.folder / "data" / "Win.mp3";
};

TEST_F(VideoAudioTest, EffectsReachTheOutputWithTheirGainAndOverlap) {
  ASSERT_TRUE(device.engine->PlayEffect(0, sound, 0, 1.0, 0.0, 100, false));
  ASSERT_TRUE(device.engine->PlayEffect(1, sound, 0, 1.0, 0.0, 40, false));
  ASSERT_EQ(output().played().size(), 2u);
  EXPECT_EQ(output().played()[0].id, 0);
  EXPECT_EQ(output().played()[0].file, sound);
  EXPECT_EQ(output().played()[0].gainPercent, 100);
  EXPECT_EQ(output().played()[1].id, 1);
  EXPECT_EQ(output().played()[1].gainPercent, 40);
  EXPECT_TRUE(output().stopped().empty());
}

TEST_F(VideoAudioTest, BadEffectsAreRefused) {
  struct Case {
    const char* what;
    std::function<bool()> play;
  };
  // Each row spoils one argument of an otherwise valid call, with the gain at 101 just past its
  // upper limit of 100.
  const std::vector<Case> cases = {
      {"gain", [&] { return device.engine->PlayEffect(0, sound, 0, 1, 0, 101, false); }},
      {"pitch", [&] { return device.engine->PlayEffect(0, sound, 0, 0, 0, 100, false); }},
      {"pan", [&] { return device.engine->PlayEffect(0, sound, 0, 1, -2, 100, false); }},
      {"loop count", [&] { return device.engine->PlayEffect(0, sound, -2, 1, 0, 100, false); }},
      {"sound file",
       [&] { return device.engine->PlayEffect(0, sound.string() + "x", 0, 1, 0, 100, false); }},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so an earlier refusal cannot pass for this one.
    device.logLines.clear();
    EXPECT_FALSE(c.play()) << c.what;
    EXPECT_TRUE(device.Logged(std::string("PlayEffect refused: "))) << c.what;
  }
  EXPECT_TRUE(output().played().empty());
}

TEST_F(VideoAudioTest, VolumesAreKeptAndTheMixingVolumeDrivesTheEffects) {
  EXPECT_EQ(device.engine->playbackSignalVolume(), 100);
  EXPECT_EQ(device.engine->audioMixingVolume(), 100);
  ASSERT_TRUE(device.engine->AdjustPlaybackSignalVolume(0));
  ASSERT_TRUE(device.engine->AdjustAudioMixingVolume(0));
  EXPECT_EQ(device.engine->playbackSignalVolume(), 0);
  EXPECT_EQ(device.engine->audioMixingVolume(), 0);
  EXPECT_EQ(output().effectsVolume(), 0);

  // These are the nearest values outside 0 to 100. Clamping 101 instead of refusing it would leave
  // 100, not the 0 checked below.
  for (int bad : {-1, 101}) {
    EXPECT_FALSE(device.engine->AdjustPlaybackSignalVolume(bad));
    EXPECT_FALSE(device.engine->AdjustAudioMixingVolume(bad));
  }
  EXPECT_EQ(device.engine->playbackSignalVolume(), 0);
  EXPECT_EQ(output().effectsVolume(), 0);
}

}  // namespace
}  // namespace vesk::video_client
