/*
 * Plays real sound files through SDL_mixer on SDL's dummy driver and checks the result by asking
 * the mixer which channels play and how loud. The fixture opens one MixerDevice for each test; the
 * tests then put one or two MixerAudioOutput objects on it, which share its channels but keep
 * their own clip ids.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <filesystem>
#include <string>

#include "platform/engine/log.h"
#include "render/mixer_audio.h"
#include "tests/render/render_test_support.h"

namespace vesk::render {
namespace {

// The room screen's sound table, in index order.
const char* const kSoundFiles[] = {"Ball Bouncing.mp3",
                                   "card dealing.mp3",
                                   "Hahaha- sound-effect-cartoon.mp3",
                                   "Ha-sound-effect-cartoon.mp3",
                                   "Kids Yeah.mp3",
                                   "Negative Game Impact 05.mp3",
                                   "Party Horn #1.mp3",
                                   "Petard 2.mp3",
                                   "Whoosh 1.mp3",
                                   "Win.mp3",
                                   "FinalSound.mp3"};

std::filesystem::path Sound(const char* name) {
  return testing::Resources() / "Sounds" / name;
}

class SoundTest : public ::testing::Test {
 protected:
  // The driver name must be in the environment before the device is made, because SDL reads it
  // when audio is opened.
  void SetUp() override {
    // The dummy driver mixes without a sound card.
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    device_ = std::make_unique<MixerDevice>(log_);
    ASSERT_TRUE(device_->IsOpen());
  }
  // Closes the device while log_, which it was given, still exists.
  void TearDown() override { device_.reset(); }

  // Channels playing at some volume.
  int PlayingAt(int volume) {
    int count = 0;
    for (int channel = 0; channel < device_->ChannelCount(); ++channel) {
      // A volume of -1 asks for the channel's volume without changing it. A channel that has
      // finished may keep its old volume, so it must also be playing to count.
      count += Mix_Playing(channel) != 0 && Mix_Volume(channel, -1) == volume;
    }
    return count;
  }

  engine::Log log_{"sound-test"};
  std::unique_ptr<MixerDevice> device_;
};

// Loads each file both as a chunk, decoded whole into memory, and as music, which is streamed,
// since a file could work one way and not the other.
TEST_F(SoundTest, TheElevenSoundFilesExistAndLoad) {
  for (const char* name : kSoundFiles) {
    const auto file = Sound(name);
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
    Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
    EXPECT_NE(chunk, nullptr) << name << ": " << Mix_GetError();
    if (chunk != nullptr) {
      EXPECT_GT(chunk->alen, 0u) << name;
      Mix_FreeChunk(chunk);
    }
    Mix_Music* music = Mix_LoadMUS(file.c_str());
    EXPECT_NE(music, nullptr) << name << ": " << Mix_GetError();
    if (music != nullptr) Mix_FreeMusic(music);
  }
}

TEST_F(SoundTest, ClipsOverlapWithTheirGainAndStopByTheirId) {
  MixerAudioOutput output(*device_);
  // The longest sounds, so they are still playing when looked at.
  output.PlayClip(1, Sound("FinalSound.mp3"), 100);
  // A gain of 50 out of 100 is half of MIX_MAX_VOLUME: 64 of 128.
  output.PlayClip(2, Sound("FinalSound.mp3"), 50);
  EXPECT_EQ(PlayingAt(MIX_MAX_VOLUME), 1);
  EXPECT_EQ(PlayingAt(MIX_MAX_VOLUME / 2), 1);

  // The effects volume multiplies each clip's own gain, also for clips already playing: 100 x 50%
  // gives 64 and 50 x 50% gives 32.
  output.SetEffectsVolume(50);
  EXPECT_EQ(PlayingAt(MIX_MAX_VOLUME / 2), 1);
  EXPECT_EQ(PlayingAt(MIX_MAX_VOLUME / 4), 1);

  output.StopClip(1);
  EXPECT_EQ(Mix_Playing(-1), 1);
  output.StopClip(99);  // an id never played
  EXPECT_EQ(Mix_Playing(-1), 1);
}

TEST_F(SoundTest, ManyClipsAtOnceGetChannelsOfTheirOwn) {
  MixerAudioOutput first(*device_), second(*device_);
  // SDL_mixer starts with 8 channels, so 20 clips at once need more to be allocated, or some would
  // be refused.
  for (int id = 0; id < 20; ++id) first.PlayClip(id, Sound("Ball Bouncing.mp3"), 100);
  // Another device's clip with an id the first one uses.
  second.PlayClip(3, Sound("FinalSound.mp3"), 100);
  // 20 clips of the first output and one of the second: the repeated id 3 replaced nothing.
  EXPECT_EQ(Mix_Playing(-1), 21);
  second.StopClip(3);
  EXPECT_EQ(Mix_Playing(-1), 20);
}

TEST_F(SoundTest, AFileThatCannotPlayIsLoggedAndIgnored) {
  std::vector<std::string> lines;
  log_.SetSink([&](const engine::LogLine& line) { lines.push_back(line.text); });
  MixerAudioOutput output(*device_);
  // The first file exists but holds no sound, the second does not exist; each must leave one log
  // line and no playing channel.
  output.PlayClip(1, testing::Fixtures() / "RenderProbe.json", 100);
  output.PlayClip(2, testing::Fixtures() / "missing.mp3", 100);
  EXPECT_EQ(Mix_Playing(-1), 0);
  EXPECT_EQ(lines.size(), 2u);
}

}  // namespace
}  // namespace vesk::render
