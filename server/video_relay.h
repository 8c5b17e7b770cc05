#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/video/service.h"

namespace vesk::server {

// The video channel's control part for remote devices: one participant per
// session, polled for what the channel tells it, which is handed to the
// connection holding the session. A participant whose connection broke
// stays for the grace period, kept alive by the polls and with what it is
// told kept for it; a resume within the grace gets it back, and past the
// grace it is dropped (the others see dropped). Thread-safe.
class VideoRelay {
 public:
  using Events = std::vector<video_protocol::Event>;
  // Hands events to a connection; called from any thread, in order.
  using Deliver = std::function<void(Events events)>;
  using Clock = std::chrono::steady_clock;

  // No clock: steady time. janus: the Janus server every joiner is sent to
  // for pictures and voices (ws://HOST:PORT); empty: none.
  VideoRelay(services::video::Service& channels, std::chrono::milliseconds grace,
             std::function<Clock::time_point()> now = {}, std::string janus = {});

  struct Joined {
    std::string error;  // empty: joined
    video_protocol::Uid uid = 0;
    Events events;  // what the joiner is told after its answer
    std::string janus;  // where its media goes; empty: nowhere
  };
  // holder: who delivers for the session now (its connection).
  Joined Join(std::uint64_t session, const void* holder, Deliver deliver, std::string_view channel,
              video_protocol::Uid uid);
  std::string Leave(std::uint64_t session);
  // The session's participant turned its camera off or on.
  std::string SetCamera(std::uint64_t session, bool on);
  // holder's connection is gone: with a goodbye the participant quits, else
  // the grace begins. Ignored when another holder delivers for the session.
  void Detach(std::uint64_t session, const void* holder, bool goodbye);
  // A resumed session's new connection; gives what it was told meanwhile.
  Events Attach(std::uint64_t session, const void* holder, Deliver deliver);
  // The session has ended: its participant quits.
  void Quit(std::uint64_t session);

  // Polls every participant, delivers, and drops those past their grace.
  void Tick();

 private:
  struct Participant {
    video_protocol::ConnectionId connection = 0;
    const void* holder = nullptr;
    Deliver deliver;  // empty while no connection holds the session
    std::optional<Clock::time_point> brokenSince;
    Events kept;
  };
  Clock::time_point Now() const { return now_ ? now_() : Clock::now(); }

  services::video::Service& channels_;
  const std::chrono::milliseconds grace_;
  const std::function<Clock::time_point()> now_;
  const std::string janus_;
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, Participant> bySession_;
};

}  // namespace vesk::server
