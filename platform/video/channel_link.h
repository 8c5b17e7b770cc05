#pragma once

#include <memory>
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
  virtual video_protocol::Frame LatestFrame(ConnectionId viewer, Uid uid) const = 0;
  virtual std::vector<video_protocol::Event> Poll(ConnectionId connection) = 0;
};

// The link to what endpoint names.
std::shared_ptr<ChannelLink> MakeChannelLink(const Endpoint& endpoint);

}  // namespace vesk::video_client::detail
