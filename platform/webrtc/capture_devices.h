#pragma once

#include <filesystem>
#include <string>

namespace vesk::webrtc {

// The published voice of a device without a microphone.
inline constexpr const char* kSilentVoice = "audiotestsrc is-live=true wave=silence";
// The machine's microphone, as GStreamer picks it.
inline constexpr const char* kMicrophoneVoice = "autoaudiosrc";

// The first video4linux node of folder (video0, video1, ...) that opens as a
// capture device, as its path; empty when there is none. Output-only nodes
// and a camera's metadata nodes are passed over.
std::string FindCameraDevice(const std::filesystem::path& folder);

// Whether GStreamer (started if need be) has the element factory name.
bool HasGStreamerElement(const std::string& name);

// The source of the published voice: the microphone when GStreamer's device
// monitor sees an audio source and autoaudiosrc is there, else silence. It
// asks the sound system, which may take a moment: never on a frame.
std::string VoiceSource();

}  // namespace vesk::webrtc
