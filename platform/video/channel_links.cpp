/*
 * Links a video engine to its channel service in one of two ways, picked by what the endpoint
 * holds: direct calls into the process's own service, or JSON requests over the device's server
 * connection. In the remote case only control messages use that connection; pictures and voices go
 * through a media session that a successful Join may create and Leave destroys. Server pushes
 * become events in a queue that Poll empties. One mutex guards the queue, the joined uid, the
 * session and the sound settings, because listeners and engine calls can meet there.
 */
#include <chrono>
#include <future>
#include <mutex>
#include <utility>

#include "platform/net/server_connection.h"
#include "platform/webrtc/media_session.h"
#include "platform/video/channel_link.h"
#include "platform/video/endpoint.h"
#include "services/video/service.h"

namespace vesk::video_client::detail {

namespace {

using video_protocol::Event;
using video_protocol::Frame;
using video_protocol::Reply;

// The embedded channel service of the process, called directly.
class EmbeddedChannelLink final : public ChannelLink {
 public:
  // Only a reference is kept, so the service has to outlive the link.
  explicit EmbeddedChannelLink(services::video::Service& service) : service_(service) {}

  ConnectionId Connect() override { return service_.Connect(); }
  void Disconnect(ConnectionId connection) override { service_.Disconnect(connection); }
  Reply Join(ConnectionId connection, std::string_view channel, Uid uid) override {
    return service_.Join(connection, channel, uid);
  }
  Reply Leave(ConnectionId connection) override { return service_.Leave(connection); }
  Reply SetCamera(ConnectionId connection, bool on) override {
    return service_.SetCamera(connection, on);
  }
  Reply Publish(ConnectionId connection, Frame frame) override {
    return service_.Publish(connection, std::move(frame));
  }
  Frame LatestFrame(ConnectionId viewer, Uid uid) const override {
    return service_.LatestFrame(viewer, uid);
  }
  std::vector<Event> Poll(ConnectionId connection) override { return service_.Poll(connection); }

 private:
  services::video::Service& service_;
};

// A vesk-server's channel control through the device's connection. The
// engine's one connection is the device's; the server's events wait here
// until the engine polls. When the server names a Janus, pictures and voices
// go through it (a MediaSession per channel joined); without one they stay
// on the device and the others' tiles say so.
class RemoteChannelLink final : public ChannelLink,
                                public std::enable_shared_from_this<RemoteChannelLink> {
 public:
  using Json = net::ServerConnection::Json;

  // Registering listeners needs a weak_ptr, which exists only once a shared_ptr owns the object,
  // so this cannot happen in the constructor. The listeners hold the link weakly: with strong
  // captures, a stored listener and server_ would keep each other alive.
  static std::shared_ptr<RemoteChannelLink> Make(std::shared_ptr<net::ServerConnection> server,
                                                 MediaRoute media,
                                                 LinkLog log) {
    std::shared_ptr<RemoteChannelLink> link(
        new RemoteChannelLink(std::move(server), std::move(media), std::move(log)));
    const std::weak_ptr<RemoteChannelLink> weak = link;
    link->server_->AddPushListener([weak](const Json& message) {
      if (const auto alive = weak.lock()) alive->OnPush(message);
    });
    // The end of the connection reaches the engine as an event at its next Poll. It is queued
    // without looking at uid_, so it arrives outside a channel too.
    link->server_->AddEndListener([weak](const std::string&) {
      if (const auto alive = weak.lock()) alive->Queue(video_protocol::ConnectionLost{});
    });
    return link;
  }

  // A constant id is enough for the single connection; the other methods ignore the id they are
  // given.
  ConnectionId Connect() override { return 1; }
  // Leaves the channel but does not close the server connection, which is shared.
  void Disconnect(ConnectionId) override { Leave(1); }

  // Blocks the caller until the reply or the timeout, so the reply has to be delivered by another
  // thread. The callback shares ownership of the promise: a reply after the timeout still writes
  // to a live object. An empty Reply means success, a text the reason for failure.
  Reply Join(ConnectionId, std::string_view channel, Uid uid) override {
    auto answered = std::make_shared<std::promise<Json>>();
    std::future<Json> answer = answered->get_future();
    server_->Request({{"op", "videoJoin"}, {"channel", std::string(channel)}, {"uid", uid}},
                     [answered](const Json& reply) { answered->set_value(reply); });
    // The engine's join is a question and an answer; one round trip.
    if (answer.wait_for(kJoinTimeout) != std::future_status::ready) {
      return {"the server did not answer the join"};
    }
    const Json reply = answer.get();
    if (!reply.value("ok", false)) {
      return {reply.contains("error") && reply["error"].is_string()
                  ? reply["error"].get<std::string>()
                  : std::string("the server refused the join")};
    }
    const Uid joined = reply.value("uid", Uid{0});
    // The device's own route wins over the Janus named in the reply. When both are empty no
    // session is made, and the join still succeeds.
    std::string janus = media_.janus;
    if (janus.empty() && reply.contains("janus") && reply["janus"].is_string()) {
      janus = reply["janus"].get<std::string>();
    }
    std::unique_ptr<webrtc::MediaSession> session;
    if (!janus.empty()) {
      // Built before the mutex is taken, so pushes and polls need not wait for its construction.
      session = std::make_unique<webrtc::MediaSession>(
          webrtc::MediaSettings{.janusUrl = janus,
                                .iceAddress = media_.iceAddress,
                                .log = log_,
                                .playVoices = media_.playVoices,
                                .microphone = media_.captureDevices},
          std::string(channel), joined);
    }
    {
      std::lock_guard lock(mutex_);
      uid_ = joined;
      session_ = std::move(session);
      // The microphone and volume may have been set before this session existed, so the remembered
      // values are applied now. Doing it under the same lock keeps a concurrent setter from
      // falling between the two.
      if (session_) {
        session_->SetMicrophone(microphone_);
        session_->SetPlaybackVolume(playbackVolume_);
      }
    }
    // Queue locks the mutex itself and std::mutex is not recursive, so the block above has to end
    // first.
    Queue(video_protocol::JoinSucceeded{joined});
    return {};
  }

  // Resetting uid_ makes OnPush ignore participants' messages from now on, and events not yet
  // polled are dropped. Success is returned without waiting for the server's answer.
  Reply Leave(ConnectionId) override {
    std::unique_ptr<webrtc::MediaSession> session;
    {
      std::lock_guard lock(mutex_);
      uid_ = 0;
      events_.clear();
      // Moved out under the lock, so other calls see no session while the old one is being
      // destroyed.
      session = std::move(session_);
    }
    session.reset();  // leaves Janus, outside the lock
    server_->Request({{"op", "videoLeave"}}, [](const Json&) {});
    return {};
  }

  Reply SetCamera(ConnectionId, bool on) override {
    server_->Request({{"op", "videoCamera"}, {"on", on}}, [](const Json&) {});
    return {};
  }

  // The value is kept even without a session, for Join to apply to the next one.
  void SetPlaybackVolume(int volume) override {
    std::lock_guard lock(mutex_);
    playbackVolume_ = volume;
    if (session_) session_->SetPlaybackVolume(volume);
  }

  void SetMicrophone(bool on) override {
    std::lock_guard lock(mutex_);
    microphone_ = on;
    if (session_) session_->SetMicrophone(on);
  }

  // Without a session the frame is dropped and success is still returned.
  Reply Publish(ConnectionId, Frame frame) override {
    std::lock_guard lock(mutex_);
    if (session_) session_->Publish(frame);
    return {};
  }

  Frame LatestFrame(ConnectionId, Uid uid) const override {
    std::lock_guard lock(mutex_);
    return session_ ? session_->LatestFrame(uid) : Frame{};
  }

  bool WantsPicture() override {
    std::lock_guard lock(mutex_);
    return !session_ || session_->WantsPicture();
  }

  // Outside a channel there is nothing to explain, so the uid is tested before the session.
  std::string NoVideoReason() const override {
    std::lock_guard lock(mutex_);
    if (uid_ == 0) return {};
    if (!session_) return "the server names no media server (vesk-server --janus)";
    return session_->Problem();
  }

  // Hands over the whole queue and leaves it empty, so each event is delivered once, in the order
  // queued.
  std::vector<Event> Poll(ConnectionId) override {
    std::lock_guard lock(mutex_);
    return std::exchange(events_, {});
  }

 private:
  static constexpr std::chrono::seconds kJoinTimeout{15};

  RemoteChannelLink(std::shared_ptr<net::ServerConnection> server, MediaRoute media,
                    LinkLog log)
      : server_(std::move(server)), media_(std::move(media)), log_(std::move(log)) {}

  // Turns a server message into an event. Messages without a text under "video" are ignored, and
  // "lost" is handled before the uid checks because it concerns the connection, not a participant.
  void OnPush(const Json& message) {
    const auto kind = message.find("video");
    if (kind == message.end() || !kind->is_string()) return;
    if (*kind == "lost") {
      Queue(video_protocol::ConnectionLost{});
      return;
    }
    const Uid uid = message.value("uid", Uid{0});
    if (uid == 0) return;
    {
      std::lock_guard lock(mutex_);
      if (uid_ == 0 || uid == uid_) return;  // not in a channel, or this device itself
    }
    if (*kind == "joined") {
      Queue(video_protocol::UserJoined{uid});
    } else if (*kind == "camera") {
      const auto on = message.find("on");
      if (on == message.end() || !on->is_boolean()) return;
      Queue(video_protocol::CameraChanged{uid, on->get<bool>()});
    } else if (*kind == "offline") {
      // A number outside Quit..BecameAudience is reported as Quit, so the participant still goes
      // offline and no invalid enum value is made.
      const int reason = message.value("reason", 0);
      using video_protocol::OfflineReason;
      const bool known = reason >= static_cast<int>(OfflineReason::Quit) &&
                         reason <= static_cast<int>(OfflineReason::BecameAudience);
      Queue(video_protocol::UserOffline{
          uid, known ? static_cast<OfflineReason>(reason) : OfflineReason::Quit});
    }
  }

  void Queue(Event event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }

  std::shared_ptr<net::ServerConnection> server_;
  const MediaRoute media_;
  const LinkLog log_;
  mutable std::mutex mutex_;
  // 0 while not in a channel; OnPush and NoVideoReason rely on that.
  Uid uid_ = 0;
  std::vector<Event> events_;
  std::unique_ptr<webrtc::MediaSession> session_;
  bool microphone_ = true;
  int playbackVolume_ = 100;
};

}  // namespace

// A server takes precedence. An endpoint without one must hold a service, as its pointer is
// dereferenced here.
std::shared_ptr<ChannelLink> MakeChannelLink(const Endpoint& endpoint, LinkLog log) {
  if (endpoint.Server()) {
    return RemoteChannelLink::Make(endpoint.Server(), endpoint.Media(), std::move(log));
  }
  return std::make_shared<EmbeddedChannelLink>(*endpoint.EmbeddedService());
}

}  // namespace vesk::video_client::detail
