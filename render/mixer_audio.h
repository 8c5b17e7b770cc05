#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/audio_output.h"
#include "platform/engine/log.h"

struct Mix_Chunk;

namespace vesk::render {

class MixerAudioOutput;

// The process's sound device through SDL_mixer, shared by every device's
// output: it opens the audio device while it lives, loads each sound file
// once, and gives every clip a channel of its own (adding channels when all
// are busy), so any number of clips play at once.
class MixerDevice {
 public:
  explicit MixerDevice(engine::Log& log);
  ~MixerDevice();
  MixerDevice(const MixerDevice&) = delete;
  MixerDevice& operator=(const MixerDevice&) = delete;

  bool IsOpen() const { return open_; }
  // The clip's channel, or -1 when the file cannot be played (logged).
  int Play(const std::filesystem::path& file, int volume, const MixerAudioOutput* owner, int id);
  // Whether the channel still plays that owner's clip.
  bool Plays(int channel, const MixerAudioOutput* owner, int id) const;
  // Forgets an output's clips (it is going away); they play on.
  void Release(const MixerAudioOutput* owner);
  int ChannelCount() const { return static_cast<int>(owners_.size()); }

 private:
  Mix_Chunk* Load(const std::filesystem::path& file);

  engine::Log& log_;
  bool open_ = false;
  std::map<std::string, Mix_Chunk*> chunks_;
  // Who started what on each channel.
  std::vector<std::pair<const MixerAudioOutput*, int>> owners_;
};

// One device's sound effects on the shared mixer: gain 0..100 per clip,
// times the device's effects volume.
class MixerAudioOutput : public engine::AudioOutput {
 public:
  explicit MixerAudioOutput(MixerDevice& device) : device_(device) {}
  ~MixerAudioOutput() override { device_.Release(this); }

  void PlayClip(int id, const std::filesystem::path& file, float gainPercent) override;
  void StopClip(int id) override;
  void SetEffectsVolume(int percent) override;

 private:
  int VolumeOf(float gainPercent) const;

  MixerDevice& device_;
  int effectsVolume_ = 100;
  struct Clip {
    int channel;
    float gainPercent;
  };
  std::map<int, Clip> clips_;
};

}  // namespace vesk::render
