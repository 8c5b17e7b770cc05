/*
 * Plays effects on SDL_mixer channels that several outputs can share. PlayClip turns a gain into a
 * volume and asks the device for a channel; the device remembers which output and id took it.
 * Since channels are reused once a sound ends, a stored channel number is checked with Plays
 * before it is halted or its volume changed.
 */
#include "render/mixer_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

namespace vesk::render {
namespace {

constexpr int kFirstChannels = 16;

}  // namespace

MixerDevice::MixerDevice(engine::Log& log) : log_(log) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log_.Warning(std::string("no audio: ") + SDL_GetError());
    return;
  }
  Mix_Init(MIX_INIT_MP3);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    log_.Warning(std::string("no audio device: ") + Mix_GetError());
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  // Set once setup has succeeded: the failure paths above undo their own steps, and the destructor
  // skips its teardown without this flag.
  open_ = true;
  owners_.assign(static_cast<std::size_t>(Mix_AllocateChannels(kFirstChannels)), {nullptr, 0});
}

MixerDevice::~MixerDevice() {
  if (!open_) return;
  Mix_HaltChannel(-1);
  // Chunks are freed after the channels stop reading them and before the audio closes.
  for (auto& [path, chunk] : chunks_) {
    if (chunk != nullptr) Mix_FreeChunk(chunk);
  }
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* MixerDevice::Load(const std::filesystem::path& file) {
  auto [it, added] = chunks_.try_emplace(file.string(), nullptr);
  // A file that fails to load stays in the map as null, so it is warned about once and not read
  // again.
  if (added) {
    it->second = Mix_LoadWAV(file.c_str());
    if (it->second == nullptr) log_.Warning("cannot play " + file.string() + ": " + Mix_GetError());
  }
  return it->second;
}

int MixerDevice::Play(const std::filesystem::path& file, int volume, const MixerAudioOutput* owner,
                      int id) {
  if (!open_) return -1;
  Mix_Chunk* chunk = Load(file);
  if (chunk == nullptr) return -1;
  int channel = Mix_PlayChannel(-1, chunk, 0);
  if (channel < 0) {
    // Every channel is busy: add as many again.
    owners_.resize(static_cast<std::size_t>(Mix_AllocateChannels(ChannelCount() * 2)),
                   {nullptr, 0});
    channel = Mix_PlayChannel(-1, chunk, 0);
  }
  if (channel < 0 || channel >= ChannelCount()) {
    log_.Warning("cannot play " + file.string() + ": " + Mix_GetError());
    return -1;
  }
  Mix_Volume(channel, volume);
  owners_[static_cast<std::size_t>(channel)] = {owner, id};
  return channel;
}

bool MixerDevice::Plays(int channel, const MixerAudioOutput* owner, int id) const {
  if (!open_ || channel < 0 || channel >= ChannelCount()) return false;
  // The number alone proves little: if id 3 ended on channel 5 and another output then took that
  // channel, the owner no longer matches.
  return owners_[static_cast<std::size_t>(channel)] == std::make_pair(owner, id) &&
         Mix_Playing(channel) != 0;
}

// Sounds already started play on; they just stop belonging to the owner, so Plays is false for it.
void MixerDevice::Release(const MixerAudioOutput* owner) {
  for (auto& entry : owners_) {
    if (entry.first == owner) entry = {nullptr, 0};
  }
}

int MixerAudioOutput::VolumeOf(float gainPercent) const {
  // A gain of 50 with effects at 80 gives 0.5 * 0.8 = 0.4, and 0.4 * 128 rounds to 51.
  const float scale =
      std::clamp(gainPercent, 0.0f, 100.0f) / 100 * std::clamp(effectsVolume_, 0, 100) / 100;
  return static_cast<int>(std::lround(scale * MIX_MAX_VOLUME));
}

void MixerAudioOutput::PlayClip(int id, const std::filesystem::path& file, float gainPercent) {
  const int channel = device_.Play(file, VolumeOf(gainPercent), this, id);
  if (channel >= 0) clips_[id] = {channel, gainPercent};
  // Finished clips need no record; drop them while we are here.
  std::erase_if(clips_, [&](const auto& entry) {
    return !device_.Plays(entry.second.channel, this, entry.first);
  });
}

void MixerAudioOutput::StopClip(int id) {
  auto it = clips_.find(id);
  if (it == clips_.end()) return;
  if (device_.Plays(it->second.channel, this, id)) Mix_HaltChannel(it->second.channel);
  clips_.erase(it);
}

void MixerAudioOutput::SetEffectsVolume(int percent) {
  effectsVolume_ = std::clamp(percent, 0, 100);
  // Recomputed from the stored gain, not from the current volume, so going to 0 and back restores
  // the old loudness.
  for (const auto& [id, clip] : clips_) {
    if (device_.Plays(clip.channel, this, id)) Mix_Volume(clip.channel, VolumeOf(clip.gainPercent));
  }
}

}  // namespace vesk::render
