/*
 * Runs one device's side of a channel from a per-frame phase: ProcessFrame first turns the
 * service's events into state changes and callbacks, then captures and publishes a local picture
 * when one is due. The app's calls change flags and settings at once, and the phase acts on them
 * later. JoinChannel only asks for a join; localUid_ stays 0, and capture waits, until the
 * JoinSucceeded event arrives. Callbacks may call back into the engine, so session_ tells when the
 * rest of a batch of events is stale. After Destroy, destroyed_ turns later operations into logged
 * refusals.
 */
#include "platform/video/video_engine.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/video/channel_link.h"
#include "platform/video/device_camera.h"
#include "platform/video/generated_camera.h"

namespace vesk::video_client {
namespace {

constexpr std::size_t kAppIdLength = 32;

bool IsHexText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

std::string_view LogFilterName(LogFilter filter) {
  switch (filter) {
    case LogFilter::Off:
      return "off";
    case LogFilter::Error:
      return "error";
    case LogFilter::Warning:
      return "warning";
    case LogFilter::Info:
      return "info";
    case LogFilter::Debug:
      return "debug";
  }
  return "?";
}

// The size the camera is asked for: the orientation decides which side is
// the longer one.
std::pair<int, int> CaptureSize(const VideoEncoderConfiguration& configuration) {
  const int shorter = std::min(configuration.width, configuration.height);
  const int longer = std::max(configuration.width, configuration.height);
  switch (configuration.orientationMode) {
    case OrientationMode::FixedPortrait:
      return {shorter, longer};
    case OrientationMode::FixedLandscape:
      return {longer, shorter};
    case OrientationMode::Adaptive:
      break;
  }
  // Adaptive keeps the sides as given: 360 x 640 stays 360 x 640, where FixedLandscape makes it
  // 640 x 360.
  return {configuration.width, configuration.height};
}

// Gives the first rule broken, or an empty string when the configuration is accepted. The lower
// bound on the frame rate also keeps the period 1.0 / frameRate in CaptureIfDue finite.
std::string RefusedConfiguration(const VideoEncoderConfiguration& c) {
  if (c.width < 16 || c.width > 1920 || c.height < 16 || c.height > 1920) {
    return "width and height are 16..1920 pixels";
  }
  if (c.frameRate < 1 || c.frameRate > 60) return "the frame rate is 1..60";
  if (c.minFrameRate < 0 || c.minFrameRate > c.frameRate) {
    return "the minimum frame rate is 0..frame rate";
  }
  // With a bitrate of 0 the only minimum accepted is 0.
  if (c.bitrate < 0 || c.minBitrate < 0 || c.minBitrate > c.bitrate) {
    return "bitrates are 0 or more, the minimum not above the bitrate";
  }
  return {};
}

}  // namespace

std::string_view UserOfflineReasonName(UserOfflineReason reason) {
  switch (reason) {
    case UserOfflineReason::Quit:
      return "Quit";
    case UserOfflineReason::Dropped:
      return "Dropped";
    case UserOfflineReason::BecameAudience:
      return "BecameAudience";
  }
  return "Unknown";
}

std::shared_ptr<VideoEngine> VideoEngine::Create(engine::Platform& platform, Endpoint endpoint,
                                                 std::string_view appId) {
  // The id is a setting, so say what is wrong without repeating it.
  if (appId.size() != kAppIdLength || !IsHexText(appId)) {
    platform.Log().Error("video: no engine: the application id must be 32 hexadecimal characters");
    return nullptr;
  }
  engine::Log& log = platform.Log();
  // The lambda refers to the platform's own log object, not to a local of this function, so it
  // still works after Create returns, for as long as the platform lives.
  const detail::LinkLog lines = [&log](bool problem, std::string_view line) {
    log.Write(problem ? engine::LogLevel::Warning : engine::LogLevel::Info,
              "video: " + std::string(line));
  };
  // Shared ownership is needed from the start: surfaces take weak_from_this, and the frame phase
  // below holds a weak reference.
  auto engine =
      std::make_shared<VideoEngine>(Private{}, platform, detail::MakeChannelLink(endpoint, lines));
  // Live media may show the machine's camera; the embedded service's devices
  // share one machine, so they keep the generated one each.
  if (endpoint.Server() && endpoint.Media().captureDevices) {
    engine->camera_ = ChooseCamera("/dev", lines);
  }
  // A strong reference here would keep the engine alive through its own registration, and the
  // destructor, which removes the phase, would not run.
  std::weak_ptr<VideoEngine> weak = engine;
  engine->phase_ = platform.AddFramePhase(engine::FramePhase::Video, [weak] {
    // Held for the whole phase: a callback may drop the app's last reference.
    if (auto self = weak.lock()) self->ProcessFrame();
  });
  engine->Write(LogFilter::Info, "engine created");
  return engine;
}

// The weak reference to itself does not exist yet during construction, so Create registers the
// frame phase afterwards.
VideoEngine::VideoEngine(Private, engine::Platform& platform,
                         std::shared_ptr<detail::ChannelLink> service)
    : platform_(platform), service_(std::move(service)), camera_(std::make_unique<GeneratedCamera>()) {}

VideoEngine::~VideoEngine() {
  // The check avoids the "after Destroy is ignored" warning when the app has already destroyed the
  // engine.
  if (!destroyed_) Destroy();
}

bool VideoEngine::SetLogFilter(LogFilter filter) {
  if (Destroyed("SetLogFilter")) return false;
  logFilter_ = filter;
  // The filter is stored first, so this line is judged by the new one: switching to Debug shows
  // it.
  Write(LogFilter::Debug, "log filter " + std::string(LogFilterName(filter)));
  return true;
}

bool VideoEngine::EnableVideo() {
  if (Destroyed("EnableVideo")) return false;
  videoEnabled_ = true;
  // Makes the next frame due at once instead of waiting out a period begun before video was
  // switched off.
  capturePacer_.Restart();
  Write(LogFilter::Debug, "video on");
  return true;
}

bool VideoEngine::DisableVideo() {
  if (Destroyed("DisableVideo")) return false;
  // Only the flag changes: SurfaceFrame then returns empty frames and CaptureIfDue stops, while
  // the camera choice of EnableLocalVideo is kept.
  videoEnabled_ = false;
  Write(LogFilter::Debug, "video off");
  return true;
}

bool VideoEngine::EnableVideoObserver() {
  if (Destroyed("EnableVideoObserver")) return false;
  observerEnabled_ = true;
  Write(LogFilter::Debug, "video observer on");
  return true;
}

bool VideoEngine::DisableVideoObserver() {
  if (Destroyed("DisableVideoObserver")) return false;
  observerEnabled_ = false;
  Write(LogFilter::Debug, "video observer off");
  return true;
}

bool VideoEngine::EnableLocalVideo(bool enabled) {
  if (Destroyed("EnableLocalVideo")) return false;
  // Repeating the current state succeeds without telling the service again or restarting the
  // pacer.
  if (localVideoEnabled_ == enabled) return true;
  localVideoEnabled_ = enabled;
  capturePacer_.Restart();
  // The others learn it from the service; the local tile stops at once.
  if (!enabled) {
    localFrame_ = {};
    if (camera_) camera_->Release();
  }
  // Before the join has succeeded there is nobody to tell; Deliver reports a camera that is off
  // once JoinSucceeded arrives. The flag outlives a lost connection in the same way.
  if (!channel_.empty() && localUid_ != 0 && !connectionLost_) {
    service_->SetCamera(connection_, enabled);
  }
  Write(LogFilter::Debug, enabled ? "camera on" : "camera off");
  return true;
}

bool VideoEngine::MuteLocalAudioStream(bool muted) {
  if (Destroyed("MuteLocalAudioStream")) return false;
  localAudioMuted_ = muted;
  // The service takes the opposite sense, microphone on, and needs no connection, so this works
  // outside a channel too.
  service_->SetMicrophone(!muted);
  Write(LogFilter::Debug, muted ? "microphone off" : "microphone on");
  return true;
}

bool VideoEngine::RemoteCameraOff(Uid uid) const {
  // A uid counts as having its camera on until a CameraChanged event says otherwise, so an unknown
  // uid gives false.
  return !destroyed_ && !channel_.empty() && camerasOff_.contains(uid);
}

bool VideoEngine::SetVideoEncoderConfiguration(const VideoEncoderConfiguration& configuration) {
  if (Destroyed("SetVideoEncoderConfiguration")) return false;
  // Checked before anything is stored, so a refused configuration leaves the previous one in
  // force.
  if (const std::string refused = RefusedConfiguration(configuration); !refused.empty()) {
    Write(LogFilter::Error, "SetVideoEncoderConfiguration refused: " + refused);
    return false;
  }
  encoder_ = configuration;
  // Worked out here only for the log line; CaptureIfDue computes the size again for each picture.
  // A new frame rate sets the spacing after the next capture, whose due time the pacer already
  // holds.
  const auto [width, height] = CaptureSize(encoder_);
  Write(LogFilter::Debug, "encoding " + std::to_string(width) + " x " + std::to_string(height) +
                              " at " + std::to_string(encoder_.frameRate) + " fps");
  return true;
}

bool VideoEngine::SetLocalRenderMode(RenderMode mode) {
  if (Destroyed("SetLocalRenderMode")) return false;
  localRenderMode_ = mode;
  return true;
}

bool VideoEngine::SetAudioProfile(AudioProfile, AudioScenario) {
  if (Destroyed("SetAudioProfile")) return false;
  Write(LogFilter::Debug, "audio profile set; it applies once there is a voice stream");
  return true;
}

bool VideoEngine::JoinChannel(std::string_view channel, std::string_view info, Uid uid) {
  if (Destroyed("JoinChannel")) return false;
  if (!channel_.empty()) {
    Write(LogFilter::Warning, "JoinChannel refused: already in channel " + channel_);
    return false;
  }
  // One connection serves successive channels. It is 0 only before the first join and after a lost
  // one was given up in LeaveChannel.
  if (connection_ == 0) connection_ = service_->Connect();
  // On refusal channel_ stays empty, so the app can try again, and the connection is kept for that
  // attempt.
  if (const auto reply = service_->Join(connection_, channel, uid); !reply.ok()) {
    Write(LogFilter::Error, "JoinChannel refused: " + reply.error);
    return false;
  }
  channel_ = std::string(channel);
  localUid_ = 0;
  camerasOff_.clear();
  joinTime_ = platform_.Time().time;
  // A counter rather than the channel name marks the change, since a callback may leave a channel
  // and join the same one again.
  ++session_;
  Write(LogFilter::Info, "joining channel " + channel_ +
                             (info.empty() ? std::string() : " (" + std::string(info) + ")"));
  return true;
}

bool VideoEngine::LeaveChannel() {
  if (Destroyed("LeaveChannel")) return false;
  if (channel_.empty()) return true;
  if (connectionLost_) {
    // Nothing reaches the service through a lost connection; the next join
    // makes a new one.
    service_->Disconnect(connection_);
    connection_ = 0;
    connectionLost_ = false;
  } else {
    // A working connection stays open for the next join; only Destroy closes it.
    service_->Leave(connection_);
  }
  // Logged before channel_ is cleared, because the line names it.
  Write(LogFilter::Info, "left channel " + channel_);
  channel_.clear();
  localUid_ = 0;
  localFrame_ = {};
  if (camera_) camera_->Release();
  camerasOff_.clear();
  ++session_;
  return true;
}

void VideoEngine::Destroy() {
  if (Destroyed("Destroy")) return;
  // Must run while destroyed_ is still false, or LeaveChannel would refuse and the channel would
  // stay joined.
  LeaveChannel();
  // A lost connection was already disconnected by LeaveChannel, which set the id to 0, so it is
  // not closed twice.
  if (connection_ != 0) service_->Disconnect(connection_);
  connection_ = 0;
  platform_.RemoveFramePhase(phase_);
  // Dropping the callbacks frees whatever they captured. One that is running now survives, as
  // Deliver calls a copy.
  onJoinChannelSuccess_ = {};
  onUserJoined_ = {};
  onUserOffline_ = {};
  onConnectionLost_ = {};
  camera_.reset();
  // LeaveChannel returns early when there is no channel, so the session is also ended here.
  ++session_;
  Write(LogFilter::Info, "engine destroyed");
  destroyed_ = true;
}

bool VideoEngine::AdjustPlaybackSignalVolume(int volume) {
  if (Destroyed("AdjustPlaybackSignalVolume")) return false;
  if (volume < 0 || volume > 100) {
    Write(LogFilter::Error, "AdjustPlaybackSignalVolume refused: the volume is 0..100");
    return false;
  }
  playbackVolume_ = volume;
  service_->SetPlaybackVolume(volume);
  return true;
}

bool VideoEngine::AdjustAudioMixingVolume(int volume) {
  if (Destroyed("AdjustAudioMixingVolume")) return false;
  if (volume < 0 || volume > 100) {
    Write(LogFilter::Error, "AdjustAudioMixingVolume refused: the volume is 0..100");
    return false;
  }
  mixingVolume_ = volume;
  // The effects are the audio mixed into what the device plays.
  platform_.Audio().SetEffectsVolume(volume);
  return true;
}

bool VideoEngine::PlayEffect(int soundId, const std::filesystem::path& file, int loopCount,
                             double pitch, double pan, double gain, bool publish) {
  if (Destroyed("PlayEffect")) return false;
  const char* refused = nullptr;
  // The ranges are tested in negated form so that NaN, for which every comparison is false, is
  // refused too.
  if (!(gain >= 0 && gain <= 100)) {
    refused = "the gain is 0..100";
  } else if (!(pitch >= 0.5 && pitch <= 2)) {
    refused = "the pitch is 0.5..2";
  } else if (!(pan >= -1 && pan <= 1)) {
    refused = "the pan is -1..1";
  } else if (loopCount < -1) {
    refused = "the loop count is -1 or more";
  }
  if (refused != nullptr) {
    Write(LogFilter::Error, std::string("PlayEffect refused: ") + refused);
    return false;
  }
  std::error_code error;
  // The overload with an error code does not throw: a missing file, a folder or a failed lookup
  // all end in the refusal below.
  if (!std::filesystem::is_regular_file(file, error)) {
    Write(LogFilter::Error, "PlayEffect refused: no sound file " + file.string());
    return false;
  }
  // Values in range that the output cannot honour do not stop the sound: a loop count of 3 gives
  // the warning and one playback.
  if (loopCount != 0 || pitch != 1 || pan != 0 || publish) {
    Write(LogFilter::Warning, "PlayEffect: plays once, centred, at its own pitch, locally only");
  }
  platform_.Audio().PlayClip(soundId, file, static_cast<float>(gain));
  return true;
}

bool VideoEngine::SetOnJoinChannelSuccess(JoinChannelSuccessCallback callback) {
  if (Destroyed("SetOnJoinChannelSuccess")) return false;
  onJoinChannelSuccess_ = std::move(callback);
  return true;
}

bool VideoEngine::SetOnUserJoined(UserJoinedCallback callback) {
  if (Destroyed("SetOnUserJoined")) return false;
  onUserJoined_ = std::move(callback);
  return true;
}

bool VideoEngine::SetOnUserOffline(UserOfflineCallback callback) {
  if (Destroyed("SetOnUserOffline")) return false;
  onUserOffline_ = std::move(callback);
  return true;
}

bool VideoEngine::SetOnConnectionLost(ConnectionLostCallback callback) {
  if (Destroyed("SetOnConnectionLost")) return false;
  onConnectionLost_ = std::move(callback);
  return true;
}

bool VideoEngine::SetCameraSource(std::unique_ptr<CameraSource> source) {
  if (Destroyed("SetCameraSource")) return false;
  // The assignment destroys the previous source. Restarting the pacer then asks the new one for a
  // picture at the next opportunity.
  camera_ = source ? std::move(source) : std::make_unique<GeneratedCamera>();
  capturePacer_.Restart();
  return true;
}

video_protocol::Frame VideoEngine::SurfaceFrame(Uid uid) const {
  if (destroyed_ || !videoEnabled_ || !observerEnabled_) return {};
  // Answered before the connection is checked, because capture goes on for the local tile after
  // the connection is lost.
  if (uid == kLocalVideo) return localFrame_;
  if (channel_.empty() || connectionLost_) return {};
  return service_->LatestFrame(connection_, uid);
}

std::string VideoEngine::NoVideoReason() const {
  if (destroyed_ || channel_.empty()) return {};
  return service_->NoVideoReason();
}

void VideoEngine::ProcessFrame() {
  if (destroyed_ || channel_.empty()) return;
  // Events go first, so a JoinSucceeded in this batch sets localUid_ and the first picture can be
  // captured in the same frame. CaptureIfDue tests the state again, as a callback may have left
  // the channel or destroyed the engine.
  DeliverEvents();
  CaptureIfDue();
}

void VideoEngine::DeliverEvents() {
  // Example: with three events and session_ at 5, a first callback that leaves the channel makes
  // it 6, and the other two are dropped.
  const std::uint64_t session = session_;
  for (const auto& event : service_->Poll(connection_)) {
    // A callback left the channel, joined another or destroyed the engine:
    // the rest belongs to a session that is over.
    if (session != session_) return;
    Deliver(event);
  }
}

// Updates the engine's state before calling the app, so a callback that queries the engine sees
// the state after the event.
void VideoEngine::Deliver(const video_protocol::Event& event) {
  using namespace video_protocol;
  // Copies, so a callback may replace or remove itself.
  std::visit(
      [this](const auto& news) {
        using News = std::decay_t<decltype(news)>;
        if constexpr (std::is_same_v<News, JoinSucceeded>) {
          localUid_ = news.uid;
          capturePacer_.Restart();
          // Only the off state is sent after a join; a camera that is on needs no message here.
          if (!localVideoEnabled_) service_->SetCamera(connection_, false);
          Write(LogFilter::Info,
                "joined channel " + channel_ + " as uid " + std::to_string(news.uid));
          if (auto callback = onJoinChannelSuccess_) {
            // A copy: the callback may leave the channel.
            const std::string channel = channel_;
            callback(channel, news.uid, Elapsed());
          }
        } else if constexpr (std::is_same_v<News, UserJoined>) {
          Write(LogFilter::Debug, "uid " + std::to_string(news.uid) + " joined");
          if (auto callback = onUserJoined_) callback(news.uid, Elapsed());
        } else if constexpr (std::is_same_v<News, CameraChanged>) {
          Write(LogFilter::Debug, "uid " + std::to_string(news.uid) + " camera " +
                                      (news.on ? "on" : "off"));
          if (news.on) {
            camerasOff_.erase(news.uid);
          } else {
            camerasOff_.insert(news.uid);
          }
        } else if constexpr (std::is_same_v<News, UserOffline>) {
          // Forgets the uid, so that if it comes back it starts as camera on.
          camerasOff_.erase(news.uid);
          Write(LogFilter::Info, "uid " + std::to_string(news.uid) + " offline, " +
                                     std::string(UserOfflineReasonName(news.reason)));
          if (auto callback = onUserOffline_) callback(news.uid, news.reason);
        } else {
          // The branch for whatever the tests above did not match, so a new event type needs its
          // own branch or it is treated as a lost connection. channel_ stays set until the app
          // calls LeaveChannel.
          connectionLost_ = true;
          Write(LogFilter::Warning, "connection lost");
          if (auto callback = onConnectionLost_) callback();
        }
      },
      event);
}

void VideoEngine::CaptureIfDue() {
  if (destroyed_ || !videoEnabled_ || !localVideoEnabled_ || localUid_ == 0 || !camera_) return;
  const double now = platform_.Time().time;
  // Due uses up the turn even when a later check returns, so a failed capture is retried one
  // period later. At 15 frames per second that is about 67 ms.
  if (!capturePacer_.Due(now, 1.0 / encoder_.frameRate)) return;
  if (!service_->WantsPicture()) return;
  const auto [width, height] = CaptureSize(encoder_);
  // Four bytes per pixel: 640 x 360 needs 921600 bytes. The cast comes first so that the product
  // is computed in size_t.
  auto pixels =
      std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(width) * height * 4);
  // The camera is told the serial its picture will get, but the counter rises only on success, so
  // a failed capture uses up no number.
  if (!camera_->Capture({width, height, now, localUid_,
                         static_cast<std::uint32_t>(lastLocalSerial_ + 1)},
                        *pixels)) {
    return;
  }
  // Serials start at 1 and are not reset between channels; VideoSurface uses 0 for nothing shown
  // yet and skips a serial it has already shown.
  video_protocol::Frame frame{width, height, std::move(pixels), ++lastLocalSerial_};
  if (!connectionLost_) {
    if (const auto reply = service_->Publish(connection_, frame); !reply.ok()) {
      Write(LogFilter::Debug, "frame not published: " + reply.error);
    }
  }
  // Moved only after Publish has read the frame. A refused publication still updates the local
  // tile.
  localFrame_ = std::move(frame);
}

int VideoEngine::Elapsed() const {
  // Seconds become milliseconds, rounded rather than cut off: a join at 12.25 s and an event at
  // 12.5 s give 250.
  return static_cast<int>(std::lround((platform_.Time().time - joinTime_) * 1000));
}

bool VideoEngine::Destroyed(std::string_view operation) {
  if (!destroyed_) return false;
  // Past its destruction the filter no longer speaks for the engine.
  platform_.Log().Warning("video: " + std::string(operation) + " after Destroy is ignored");
  return true;
}

void VideoEngine::Write(LogFilter level, std::string_view text) {
  // Relies on the filter values rising from Off to Debug: with the filter at Warning, errors and
  // warnings pass. A line at level Off is dropped.
  if (level == LogFilter::Off || level > logFilter_) return;
  // Debug lines go out at the log's Info level.
  const engine::LogLevel mapped = level == LogFilter::Error     ? engine::LogLevel::Error
                                  : level == LogFilter::Warning ? engine::LogLevel::Warning
                                                                : engine::LogLevel::Info;
  platform_.Log().Write(mapped, "video: " + std::string(text));
}

}  // namespace vesk::video_client
