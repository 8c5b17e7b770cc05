#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/video_channel.h"

namespace vesk::video_client {
class Endpoint;
}

namespace vesk::video_client::detail {

// What a video engine asks of the channel service, whether it is the
// embedded one of the process or a vesk-server's control part: the same
// requests and events (see services/video/service.h).
class ChannelLink {
 public:
  using ConnectionId = video_protocol::ConnectionId;
  using Uid = video_protocol::Uid;

  virtual ~ChannelLink() = default;

  virtual ConnectionId Connect() = 0;
  virtual void Disconnect(ConnectionId connection) = 0;
  virtual video_protocol::Reply Join(ConnectionId connection, std::string_view channel,
                                     Uid requestedUid) = 0;
  virtual video_protocol::Reply Leave(ConnectionId connection) = 0;
  virtual video_protocol::Reply Publish(ConnectionId connection, video_protocol::Frame frame) = 0;
  virtual video_protocol::Reply SetCamera(ConnectionId connection, bool on) = 0;
  virtual video_protocol::Frame LatestFrame(ConnectionId viewer, Uid uid) const = 0;
  virtual std::vector<video_protocol::Event> Poll(ConnectionId connection) = 0;
  // Why other participants' pictures cannot be shown; empty while they can
  // (or may still).
  virtual std::string NoVideoReason() const { return {}; }
  // False when a picture published now would be dropped (live media keeps
  // to real time, while a headless device's clock may run faster), so that
  // none is painted.
  virtual bool WantsPicture() { return true; }
  // The local voice: silence while off.
  virtual void SetMicrophone(bool) {}
  // The others' voices, 0..100.
  virtual void SetPlaybackVolume(int) {}
};

// The link to what endpoint names; log takes its diagnostic lines (problem:
// one that says why there is no video).
using LinkLog = std::function<void(bool problem, std::string_view line)>;
std::shared_ptr<ChannelLink> MakeChannelLink(const Endpoint& endpoint, LinkLog log);

}  // namespace vesk::video_client::detail
