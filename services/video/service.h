#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "protocol/video_channel.h"
#include "services/video/clock.h"

namespace vesk::services::video {

using video_protocol::CameraChanged;
using video_protocol::ConnectionId;
using video_protocol::ConnectionLost;
using video_protocol::Event;
using video_protocol::Frame;
using video_protocol::JoinSucceeded;
using video_protocol::OfflineReason;
using video_protocol::Reply;
using video_protocol::Uid;
using video_protocol::UserJoined;
using video_protocol::UserOffline;

// The video channel service every device of a process shares: channels by
// name, a uid per participant, presence, and the latest frame of each
// participant. Every request names the connection it comes from and gets its
// answer at once; what happens to a connection meanwhile waits in its queue
// until the device polls. So the same messages can later travel over a
// network port. All members are thread-safe.
class Service {
 public:
  // A participant that sends nothing (no poll, no frame) for this long is
  // dropped from its channel.
  static constexpr std::chrono::milliseconds kDropAfter{5000};

  // No clock: steady time. No uid seed: uids differ from run to run; a seed
  // makes the same joins get the same uids (a replayed party).
  explicit Service(std::shared_ptr<const Clock> clock = nullptr,
                   std::optional<std::uint32_t> uidSeed = std::nullopt);
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  ConnectionId Connect();
  // Leaves the channel (others see quit) and forgets the connection. A cut
  // connection's participant stays until it is dropped.
  void Disconnect(ConnectionId connection);
  // Takes the connection's participant out of its channel at once (others
  // see dropped) and forgets the connection: for a device whose link broke
  // and did not come back in time.
  void Drop(ConnectionId connection);

  // Joins a channel as requestedUid, or, for 0, as a new uid unique in the
  // channel. The joiner is told JoinSucceeded and then UserJoined for everyone
  // already there; the others are told UserJoined.
  Reply Join(ConnectionId connection, std::string_view channel, Uid requestedUid);
  // Leaves the channel (others see quit) and drops what is still queued for
  // the connection. Not in a channel: nothing to do.
  Reply Leave(ConnectionId connection);

  // The participant's camera is off (its tile shows its name) or on; the
  // others are told when it changes.
  Reply SetCamera(ConnectionId connection, bool on);

  // Makes frame the latest of the connection's participant.
  Reply Publish(ConnectionId connection, Frame frame);
  // The latest frame of uid in the viewer's channel; empty when there is none.
  Frame LatestFrame(ConnectionId viewer, Uid uid) const;

  // Takes what is queued for the connection. Polling is also the
  // connection's sign of life.
  std::vector<Event> Poll(ConnectionId connection);

  // Fault injection: the connection is told ConnectionLost and from then on
  // nothing passes either way, so its participant is dropped after
  // kDropAfter.
  void CutConnection(ConnectionId connection);

 private:
  struct Member {
    Uid uid;
    ConnectionId connection;
    std::chrono::milliseconds lastHeard;
    Frame frame;
    bool cameraOn = true;
  };
  struct Channel {
    // In joining order.
    std::vector<Member> members;
  };
  struct Connection {
    std::string channel;  // empty: in none
    Uid uid = 0;
    bool cut = false;
    std::vector<Event> events;
  };

  Connection* FindLive(ConnectionId connection);
  const Connection* FindLive(ConnectionId connection) const;
  Member* FindMember(const Connection& connection);
  void Tell(ConnectionId connection, Event event);
  void Heard(const Connection& connection);
  // Drops the members not heard of for kDropAfter.
  void Sweep(const std::string& channelName);
  // Removes uid from the channel and tells the others why.
  void RemoveMember(const std::string& channelName, Uid uid, OfflineReason reason);
  Uid NewUid(const Channel& channel);

  std::shared_ptr<const Clock> clock_;
  mutable std::mutex mutex_;
  std::unordered_map<ConnectionId, Connection> connections_;
  std::unordered_map<std::string, Channel> channels_;
  ConnectionId lastConnection_ = 0;
  std::uint64_t lastSerial_ = 0;
  std::mt19937 uidRandom_;
};

}  // namespace vesk::services::video
