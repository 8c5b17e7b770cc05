#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/engine/platform.h"
#include "platform/video/camera_source.h"
#include "platform/video/channel_settings.h"
#include "platform/video/endpoint.h"
#include "platform/video/pacer.h"
#include "protocol/video_channel.h"

namespace vesk::video_client::detail {
class ChannelLink;
}

namespace vesk::video_client {

using UserOfflineReason = video_protocol::OfflineReason;

// The uid a surface names to show the local camera; the service never
// assigns it.
inline constexpr Uid kLocalVideo = 0;

// "Quit", "Dropped", "BecameAudience".
std::string_view UserOfflineReasonName(UserOfflineReason reason);

// Elapsed times are milliseconds of the device's clock since JoinChannel.
using JoinChannelSuccessCallback =
    std::function<void(const std::string& channel, Uid uid, int elapsed)>;
using UserJoinedCallback = std::function<void(Uid uid, int elapsed)>;
using UserOfflineCallback = std::function<void(Uid uid, UserOfflineReason reason)>;
using ConnectionLostCallback = std::function<void()>;

// One device's video and voice channel engine. It talks to the channel
// service for its device and does its work in the device's video frame
// phase: there the service's news become callbacks and the camera publishes
// its frames. Everything runs on the device's main thread.
//
// Operations return false, with a log line, when they are refused (bad
// input, or the engine was destroyed); nothing changes then. The engine must
// not outlive its Platform or the Service.
class VideoEngine : public std::enable_shared_from_this<VideoEngine> {
  struct Private {};

 public:
  // Null, with an error line in the device's log, unless appId is 32
  // hexadecimal characters.
  static std::shared_ptr<VideoEngine> Create(engine::Platform& platform, Endpoint endpoint,
                                             std::string_view appId);
  VideoEngine(Private, engine::Platform& platform, std::shared_ptr<detail::ChannelLink> service);
  ~VideoEngine();
  VideoEngine(const VideoEngine&) = delete;
  VideoEngine& operator=(const VideoEngine&) = delete;

  bool SetLogFilter(LogFilter filter);

  // Camera capture and remote video.
  bool EnableVideo();
  bool DisableVideo();
  // The local camera alone, for the camera button: off, nothing is captured
  // or sent and the others are told (their tiles show the player's name).
  // Kept across channels.
  bool EnableLocalVideo(bool enabled);
  bool localVideoEnabled() const { return localVideoEnabled_; }
  // The microphone button: a muted device sends silence. Kept across
  // channels.
  bool MuteLocalAudioStream(bool muted);
  bool localAudioMuted() const { return localAudioMuted_; }
  // Whether uid, in the current channel, has turned its camera off.
  bool RemoteCameraOff(Uid uid) const;

  // Raw frames reaching the video surfaces.
  bool EnableVideoObserver();
  bool DisableVideoObserver();

  bool SetVideoEncoderConfiguration(const VideoEncoderConfiguration& configuration);
  bool SetLocalRenderMode(RenderMode mode);
  // There is no voice stream yet: the choice is only logged.
  bool SetAudioProfile(AudioProfile profile, AudioScenario scenario);

  // Joins channel as uid (0: the service assigns one). The join success
  // callback follows in the engine's next frame phase. info is extra text for
  // the log.
  // Refused while in a channel.
  bool JoinChannel(std::string_view channel, std::string_view info, Uid uid);
  // Not in a channel: nothing to do. The engine can join again afterwards.
  bool LeaveChannel();
  // Leaves the channel and releases everything; every later call is a logged
  // no-op.
  void Destroy();

  // 0..100.
  bool AdjustPlaybackSignalVolume(int volume);
  // 0..100; the device's effects follow it.
  bool AdjustAudioMixingVolume(int volume);
  int playbackSignalVolume() const { return playbackVolume_; }
  int audioMixingVolume() const { return mixingVolume_; }

  // Plays a sound file through the device's audio output as effect soundId;
  // effects with different ids overlap. gain 0..100, pitch 0.5..2, pan
  // -1..1, loopCount -1 (for ever) or more. The device's output plays a file
  // once, centred, at its own pitch, and there is no voice stream to publish
  // into: other values of those are played that way, with a warning.
  bool PlayEffect(int soundId, const std::filesystem::path& file, int loopCount, double pitch,
                  double pan, double gain, bool publish);

  // An empty callback removes the current one.
  bool SetOnJoinChannelSuccess(JoinChannelSuccessCallback callback);
  bool SetOnUserJoined(UserJoinedCallback callback);
  bool SetOnUserOffline(UserOfflineCallback callback);
  bool SetOnConnectionLost(ConnectionLostCallback callback);

  // Null restores the generated camera.
  bool SetCameraSource(std::unique_ptr<CameraSource> source);

  // Why the other participants' pictures cannot be shown (no media server,
  // it cannot be reached, ICE failed, a codec is missing); empty while they
  // can or may still. Their tiles say "no video" then.
  std::string NoVideoReason() const;

  // The engine's connection to the service (0 before the first join), for
  // fault injection (Service::CutConnection).
  video_protocol::ConnectionId connection() const { return connection_; }

 private:
  friend class VideoSurface;
  // What a surface for uid shows now (kLocalVideo: the local camera); empty
  // while video or the observer is off.
  video_protocol::Frame SurfaceFrame(Uid uid) const;
  RenderMode RenderModeFor(Uid uid) const {
    return uid == kLocalVideo ? localRenderMode_ : RenderMode::Hidden;
  }

  void ProcessFrame();
  void DeliverEvents();
  void Deliver(const video_protocol::Event& event);
  void CaptureIfDue();
  int Elapsed() const;
  // Logs and tells whether the engine is gone.
  bool Destroyed(std::string_view operation);
  void Write(LogFilter level, std::string_view text);

  engine::Platform& platform_;
  std::shared_ptr<detail::ChannelLink> service_;
  engine::PhaseToken phase_ = 0;
  bool destroyed_ = false;
  LogFilter logFilter_ = LogFilter::Info;

  bool videoEnabled_ = false;
  bool localVideoEnabled_ = true;
  bool localAudioMuted_ = false;
  // The uids of the channel whose camera is off.
  std::set<Uid> camerasOff_;
  bool observerEnabled_ = false;
  VideoEncoderConfiguration encoder_;
  RenderMode localRenderMode_ = RenderMode::Hidden;
  int playbackVolume_ = 100;
  int mixingVolume_ = 100;

  JoinChannelSuccessCallback onJoinChannelSuccess_;
  UserJoinedCallback onUserJoined_;
  UserOfflineCallback onUserOffline_;
  ConnectionLostCallback onConnectionLost_;

  // Made at the first join; replaced after a lost one.
  video_protocol::ConnectionId connection_ = 0;
  bool connectionLost_ = false;
  std::string channel_;  // empty: in no channel
  Uid localUid_ = 0;     // 0 until the join succeeded
  double joinTime_ = 0;
  // Changes at every join, leave and destruction, so that the rest of a batch
  // of news is not delivered after a callback changed the channel.
  std::uint64_t session_ = 0;

  std::unique_ptr<CameraSource> camera_;
  Pacer capturePacer_;
  video_protocol::Frame localFrame_;
  std::uint64_t lastLocalSerial_ = 0;
};

}  // namespace vesk::video_client
