#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/redis_store/redis_presence.h"
#include "services/video/service.h"

namespace vesk::server {

// The video channel's control part for remote devices: one participant per
// session, polled for what the channel tells it, which is handed to the
// connection holding the session. A participant whose connection broke
// stays for the grace period, kept alive by the polls and with what it is
// told kept for it; a resume within the grace gets it back, and past the
// grace it is dropped (the others see dropped). With a presence (nodes of
// one backend on one Redis), the participants of other nodes in the same
// channels are seen joining and leaving and turning their cameras off and
// on as well, a device that comes back on this node after its node died
// gets its participant back here, and a participant whose node died is
// dropped once its grace has passed.
// Thread-safe.
class VideoRelay {
 public:
  using Events = std::vector<video_protocol::Event>;
  // Hands events to a connection; called from any thread, in order.
  using Deliver = std::function<void(Events events)>;
  using Clock = std::chrono::steady_clock;

  // No clock: steady time. janus: the Janus server every joiner is sent to
  // for pictures and voices (ws://HOST:PORT); empty: none.
  VideoRelay(services::video::Service& channels, std::chrono::milliseconds grace,
             std::function<Clock::time_point()> now = {},
             std::shared_ptr<services::redis_store::RedisPresence> presence = nullptr,
             std::string janus = {});
  ~VideoRelay();

  struct Joined {
    std::string error;  // empty: joined
    video_protocol::Uid uid = 0;
    Events events;  // what the joiner is told after its answer
    std::string janus;  // where its media goes; empty: nowhere
  };
  // holder: who delivers for the session now (its connection); account:
  // the session's, whose participant the other nodes learn of.
  Joined Join(std::uint64_t session, const void* holder, Deliver deliver, std::string_view channel,
              video_protocol::Uid uid, std::string_view account = {});
  std::string Leave(std::uint64_t session);
  // The session's participant turned its camera off or on.
  std::string SetCamera(std::uint64_t session, bool on);
  // holder's connection is gone: with a goodbye the participant quits, else
  // the grace begins. Ignored when another holder delivers for the session.
  void Detach(std::uint64_t session, const void* holder, bool goodbye);
  // A resumed session's new connection; gives what it was told meanwhile.
  // A session this node has no participant of gets the one its account has
  // on another node (that died, most likely), in the same channel with the
  // same uid.
  Events Attach(std::uint64_t session, const void* holder, Deliver deliver,
                std::string_view account = {});
  // The session has ended: its participant quits.
  void Quit(std::uint64_t session);

  // Polls every participant, delivers, and drops those past their grace.
  void Tick();

 private:
  struct Participant {
    video_protocol::ConnectionId connection = 0;
    // Where it is, for the other nodes: empty while in no channel.
    std::string account;
    std::string channel;
    video_protocol::Uid uid = 0;
    const void* holder = nullptr;
    Deliver deliver;  // empty while no connection holds the session
    std::optional<Clock::time_point> brokenSince;
    Events kept;
  };
  Clock::time_point Now() const { return now_ ? now_() : Clock::now(); }
  // Under mutex_: the other nodes are told the participant has left.
  void LeftLocked(Participant& participant, video_protocol::OfflineReason reason);
  // Under mutex_: events handed to the participant, or kept for it.
  static void DeliverLocked(Participant& participant, Events events);
  // A joiner is told of the participants of the other nodes, as of those
  // here: each one's join, then each camera that is off.
  static void TellOthers(const services::redis_store::RedisPresence::Others& others,
                         Events& events);
  // What another node told of a channel.
  void Hear(const services::redis_store::PresenceEvent& event);

  services::video::Service& channels_;
  const std::chrono::milliseconds grace_;
  const std::function<Clock::time_point()> now_;
  const std::string janus_;
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, Participant> bySession_;
  const std::shared_ptr<services::redis_store::RedisPresence> presence_;
  Clock::time_point lastBeat_{};
};

}  // namespace vesk::server
