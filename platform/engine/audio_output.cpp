/*
 * Keeps each requested clip in call order instead of playing it.
 */
#include "platform/engine/audio_output.h"

namespace vesk::engine {

void RecordingAudioOutput::PlayClip(int id, const std::filesystem::path& file, float gainPercent) {
  played_.push_back({id, file, gainPercent});
}

}  // namespace vesk::engine
