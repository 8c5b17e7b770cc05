#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "protocol/video_channel.h"

namespace vesk::webrtc {

struct MediaSettings {
  // The Janus server's WebSocket: ws://HOST:PORT.
  std::string janusUrl;
  // See PeerSettings::iceAddress.
  std::string iceAddress;
  // Diagnostic lines, from any thread; problem: a line saying why there is
  // no video.
  std::function<void(bool problem, std::string_view line)> log;
  // Pictures handed over faster than this per second of real time are
  // dropped (a headless device's frames may run faster than real time).
  int frameRate = 15;
  int bitrateKbps = 300;
  // The others' voices go to the machine's sound output; otherwise they are
  // decoded and dropped (a headless device).
  bool playVoices = false;
  // The published voice is the machine's microphone when it has one (a
  // device in a window); otherwise, or when it does not start, silence.
  bool microphone = false;
};

// One participant's media in one channel: a VideoRoom named after the
// channel on a Janus server, published under the uid a vesk-server assigned
// (presence stays with that server), and a subscription to every other
// publisher, each decoded into the latest picture of its uid. It works on
// the threads of its Janus link and of GStreamer; every member is
// thread-safe and none of them waits for the network.
class MediaSession {
 public:
  MediaSession(MediaSettings settings, std::string channel, video_protocol::Uid uid);
  // Leaves Janus and stops every pipeline.
  ~MediaSession();
  MediaSession(const MediaSession&) = delete;
  MediaSession& operator=(const MediaSession&) = delete;

  // Whether the camera should paint a picture now: once per period of the
  // frame rate in real time. A yes counts as the period's picture.
  bool WantsPicture();
  // The local camera's next picture; dropped until publishing has begun.
  void Publish(const video_protocol::Frame& frame);
  // The latest picture of uid: empty before its first. A publisher Janus
  // lost keeps its last picture.
  video_protocol::Frame LatestFrame(video_protocol::Uid uid) const;
  void SetMicrophone(bool on);
  // The others' voices, 0 (silent) to 100.
  void SetPlaybackVolume(int volume);

  // Why the pictures do not flow (Janus cannot be reached, it refused, a
  // codec is missing, ICE failed or found no path within 10 s); empty while
  // they do or may still.
  std::string Problem() const;

  struct Counters {
    std::uint64_t published = 0;
    std::uint64_t received = 0;
  };
  Counters Count() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vesk::webrtc
