#pragma once

#include <filesystem>
#include <vector>

namespace vesk::engine {

// Sound effects of one device. The window plugs in a mixer; headless the
// recording output notes what would play.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Plays a sound file once under an id; gain 0..100. Effects with different
  // ids overlap.
  virtual void PlayClip(int id, const std::filesystem::path& file, float gainPercent) = 0;
  virtual void StopClip(int id) = 0;
  // Volume of every effect, 0..100.
  virtual void SetEffectsVolume(int percent) = 0;
};

class RecordingAudioOutput : public AudioOutput {
 public:
  struct Played {
    int id;
    std::filesystem::path file;
    float gainPercent;
  };
  void PlayClip(int id, const std::filesystem::path& file, float gainPercent) override;
  void StopClip(int id) override { stopped_.push_back(id); }
  void SetEffectsVolume(int percent) override { volume_ = percent; }

  const std::vector<Played>& played() const { return played_; }
  const std::vector<int>& stopped() const { return stopped_; }
  int effectsVolume() const { return volume_; }

 private:
  std::vector<Played> played_;
  std::vector<int> stopped_;
  int volume_ = 100;
};

}  // namespace vesk::engine
