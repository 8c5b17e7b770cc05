#include "server/video_relay.h"

#include <iterator>
#include <utility>
#include <variant>

namespace vesk::server {

namespace {

// What a participant whose connection broke keeps for a resume, at most:
// the joins and leaves of a grace period.
constexpr std::size_t kKeptEvents = 256;

}  // namespace

VideoRelay::VideoRelay(services::video::Service& channels, std::chrono::milliseconds grace,
                       std::function<Clock::time_point()> now, std::string janus)
    : channels_(channels), grace_(grace), now_(std::move(now)), janus_(std::move(janus)) {}

VideoRelay::Joined VideoRelay::Join(std::uint64_t session, const void* holder, Deliver deliver,
                                    std::string_view channel, video_protocol::Uid uid) {
  std::lock_guard lock(mutex_);
  Participant& participant = bySession_[session];
  if (participant.connection == 0) participant.connection = channels_.Connect();
  participant.holder = holder;
  participant.deliver = std::move(deliver);
  participant.brokenSince.reset();
  Joined joined;
  const video_protocol::Reply reply = channels_.Join(participant.connection, channel, uid);
  if (!reply.ok()) {
    joined.error = reply.error;
    return joined;
  }
  joined.janus = janus_;
  // The join is the answer; what else is queued follows it.
  for (video_protocol::Event& event : channels_.Poll(participant.connection)) {
    if (const auto* done = std::get_if<video_protocol::JoinSucceeded>(&event)) {
      joined.uid = done->uid;
    } else {
      joined.events.push_back(std::move(event));
    }
  }
  return joined;
}

std::string VideoRelay::Leave(std::uint64_t session) {
  std::lock_guard lock(mutex_);
  const auto found = bySession_.find(session);
  if (found == bySession_.end()) return {};
  return channels_.Leave(found->second.connection).error;
}

std::string VideoRelay::SetCamera(std::uint64_t session, bool on) {
  std::lock_guard lock(mutex_);
  const auto found = bySession_.find(session);
  if (found == bySession_.end()) return "not in a channel";
  return channels_.SetCamera(found->second.connection, on).error;
}

void VideoRelay::Detach(std::uint64_t session, const void* holder, bool goodbye) {
  std::lock_guard lock(mutex_);
  const auto found = bySession_.find(session);
  if (found == bySession_.end() || found->second.holder != holder) return;
  if (goodbye) {
    channels_.Disconnect(found->second.connection);
    bySession_.erase(found);
    return;
  }
  found->second.holder = nullptr;
  found->second.deliver = nullptr;
  found->second.brokenSince = Now();
}

VideoRelay::Events VideoRelay::Attach(std::uint64_t session, const void* holder, Deliver deliver) {
  std::lock_guard lock(mutex_);
  const auto found = bySession_.find(session);
  if (found == bySession_.end()) return {};
  found->second.holder = holder;
  found->second.deliver = std::move(deliver);
  found->second.brokenSince.reset();
  return std::exchange(found->second.kept, {});
}

void VideoRelay::Quit(std::uint64_t session) {
  std::lock_guard lock(mutex_);
  const auto found = bySession_.find(session);
  if (found == bySession_.end()) return;
  channels_.Disconnect(found->second.connection);
  bySession_.erase(found);
}

void VideoRelay::Tick() {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = Now();
  for (auto it = bySession_.begin(); it != bySession_.end();) {
    Participant& participant = it->second;
    if (participant.brokenSince && now - *participant.brokenSince >= grace_) {
      channels_.Drop(participant.connection);
      it = bySession_.erase(it);
      continue;
    }
    Events events = channels_.Poll(participant.connection);
    if (!events.empty()) {
      if (participant.deliver) {
        participant.deliver(std::move(events));
      } else {
        for (video_protocol::Event& event : events) {
          if (participant.kept.size() < kKeptEvents) participant.kept.push_back(std::move(event));
        }
      }
    }
    ++it;
  }
}

}  // namespace vesk::server
