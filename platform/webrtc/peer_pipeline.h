#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/webrtc/capture_devices.h"
#include "protocol/video_channel.h"

namespace vesk::webrtc {

// What a pipeline is made with.
struct PeerSettings {
  // The address the ICE agent gathers on besides what it finds itself;
  // empty: only what it finds.
  std::string iceAddress;
  int width = 240;
  int height = 320;
  int frameRate = 15;
  int bitrateKbps = 300;
  // A subscriber plays the voice it receives on the machine's sound output;
  // otherwise the voice is decoded and dropped (a headless device).
  bool playVoices = false;
  // The publisher's voice source: one GStreamer element with its properties
  // (see capture_devices.h); silence unless the machine's microphone was
  // chosen.
  std::string voiceSource = kSilentVoice;
};

// What a pipeline tells its owner; each runs on one of GStreamer's threads.
struct PeerCallbacks {
  // The local description was made and set: an offer for a publisher, an
  // answer for a subscriber.
  std::function<void(const std::string& type, const std::string& sdp)> onDescription;
  std::function<void(unsigned mline, const std::string& candidate)> onCandidate;
  // The media cannot flow (ICE failed, an element failed); once.
  std::function<void(const std::string& problem)> onFailure;
  // A subscriber's voice cannot be played, or a publisher's voice source
  // failed (the pictures go on); once.
  std::function<void(const std::string& problem)> onVoiceProblem;
  // A subscriber's decoded picture, RGBA row by row.
  std::function<void(int width, int height, std::vector<std::uint8_t> rgba)> onPicture;
};

// One webrtcbin pipeline: a publisher sends the pictures it is handed (VP8)
// and a voice (Opus), a subscriber decodes what a remote publisher sends.
// Members may be called from any thread.
class PeerPipeline {
 public:
  // Null with error when an element is missing or the pipeline does not
  // start.
  static std::unique_ptr<PeerPipeline> Publisher(const PeerSettings& settings,
                                                 PeerCallbacks callbacks, std::string& error);
  static std::unique_ptr<PeerPipeline> Subscriber(const PeerSettings& settings,
                                                  PeerCallbacks callbacks, std::string& error);
  // Stops the pipeline; no callback runs afterwards.
  ~PeerPipeline();
  PeerPipeline(const PeerPipeline&) = delete;
  PeerPipeline& operator=(const PeerPipeline&) = delete;

  // The remote side's description: an answer to a publisher's offer, or the
  // offer a subscriber answers. False when sdp does not read.
  bool SetRemoteDescription(const std::string& type, const std::string& sdp);
  void AddRemoteCandidate(unsigned mline, const std::string& candidate);

  // A publisher's next picture (width x height RGBA); false when it was not
  // taken.
  bool PushPicture(const video_protocol::Frame& frame);
  // A publisher's voice: silence while off.
  void SetMicrophone(bool on);
  // A subscriber's voice, 0 (silent) to 1.
  void SetVolume(double volume);

  struct Impl;

 private:
  explicit PeerPipeline(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Once per process: GStreamer's own start-up. False, with error, when it
// cannot start.
bool StartGStreamer(std::string& error);

}  // namespace vesk::webrtc
