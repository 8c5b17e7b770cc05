/*
 * Keeps one participant per session in this node's video channels and passes on what those
 * channels and, with a presence, the other nodes report. Join and Attach put a participant into a
 * channel; Tick polls its connection, and DeliverLocked hands the events to the session's callback
 * or keeps them while there is none. Reports from other nodes come in through Hear and end in the
 * same DeliverLocked. Detach starts the grace, Attach or a new Join ends it, and Tick drops
 * whoever outlasts it, so Tick has to be called regularly. One mutex guards the session map, and
 * the callbacks run with it held.
 */
#include "server/video_relay.h"

#include <iterator>
#include <set>
#include <utility>
#include <variant>

namespace vesk::server {

namespace {

// What a participant whose connection broke keeps for a resume, at most:
// the joins and leaves of a grace period.
constexpr std::size_t kKeptEvents = 256;
// How often the other nodes are told this one is alive, and its channels
// are looked over for participants of nodes that died.
constexpr std::chrono::seconds kBeat{1};
// Draws of a uid for a joiner before it is refused, each one found taken on
// another node (with four billion uids, a second draw all but never is).
constexpr int kUidDraws = 4;

}  // namespace

VideoRelay::VideoRelay(services::video::Service& channels, std::chrono::milliseconds grace,
                       std::function<Clock::time_point()> now,
                       std::shared_ptr<services::redis_store::RedisPresence> presence,
                       std::string janus)
    : channels_(channels),
      grace_(grace),
      now_(std::move(now)),
      janus_(std::move(janus)),
      presence_(std::move(presence)) {
  // Set in the body, when mutex_ and the session map are already built: Hear uses both as soon as
  // an event comes.
  if (presence_) {
    presence_->SetHandler(
        [this](const services::redis_store::PresenceEvent& event) { Hear(event); });
  }
}

VideoRelay::~VideoRelay() {
  // The handler holds a bare this, and the presence is shared, so it may live on after the relay.
  if (presence_) presence_->SetHandler(nullptr);
}

// An empty channel marks a participant that is in none, so a second call tells the other nodes
// nothing. Account and uid keep their old values, which mean nothing until a join sets them again.
void VideoRelay::LeftLocked(Participant& participant, video_protocol::OfflineReason reason) {
  if (presence_ && !participant.channel.empty()) {
    presence_->Left(participant.account, participant.channel, participant.uid,
                    static_cast<int>(reason));
  }
  participant.channel.clear();
}

void VideoRelay::TellOthers(const services::redis_store::RedisPresence::Others& others,
                            Events& events) {
  for (const video_protocol::Uid other : others.uids) {
    events.push_back(video_protocol::UserJoined{other});
  }
  // Only cameras that are off are told. With uids 7 and 9 and camerasOff 9, the joiner gets joined
  // 7, joined 9, camera 9 off.
  for (const video_protocol::Uid off : others.camerasOff) {
    events.push_back(video_protocol::CameraChanged{off, false});
  }
}

void VideoRelay::DeliverLocked(Participant& participant, Events events) {
  if (events.empty()) return;
  if (participant.deliver) {
    // Runs under mutex_, which does not lock twice: a callback must not call back into the relay
    // on the same thread.
    participant.deliver(std::move(events));
    return;
  }
  for (video_protocol::Event& event : events) {
    // The oldest events are the ones kept: with 250 kept and 10 more coming, the first 6 go in and
    // the last 4 are lost.
    if (participant.kept.size() < kKeptEvents) participant.kept.push_back(std::move(event));
  }
}

void VideoRelay::Hear(const services::redis_store::PresenceEvent& event) {
  std::lock_guard lock(mutex_);
  for (auto& [session, participant] : bySession_) {
    // A participant is not told of its own uid.
    if (participant.channel != event.channel || participant.uid == event.uid) continue;
    Events told;
    if (event.camera) {
      told.push_back(video_protocol::CameraChanged{event.uid, *event.camera});
    } else if (event.joined) {
      told.push_back(video_protocol::UserJoined{event.uid});
    } else {
      // A reason other than 1 is taken as 0, so an unexpected number from another node never
      // becomes an invalid enum value.
      told.push_back(video_protocol::UserOffline{
          event.uid, static_cast<video_protocol::OfflineReason>(event.reason == 1 ? 1 : 0)});
    }
    DeliverLocked(participant, std::move(told));
  }
}

VideoRelay::Joined VideoRelay::Join(std::uint64_t session, const void* holder, Deliver deliver,
                                    std::string_view channel, video_protocol::Uid uid,
                                    std::string_view account) {
  std::lock_guard lock(mutex_);
  // Makes the entry if there is none. A refused join leaves it in place with its connection, which
  // the next Join uses again.
  Participant& participant = bySession_[session];
  if (participant.connection == 0) participant.connection = channels_.Connect();
  participant.holder = holder;
  participant.deliver = std::move(deliver);
  participant.brokenSince.reset();
  Joined joined;
  // This node's channels know only their own participants: a uid that a
  // participant on another node has is refused when asked for, before this
  // node's participants would be told it joined and left, and drawn again
  // when drawn.
  const auto taken = [&](video_protocol::Uid held) {
    Joined refused;
    refused.error = "uid " + std::to_string(held) + " is already in channel " + std::string(channel);
    return refused;
  };
  // A uid of 0 asks for a drawn one, so there is nothing to look up beforehand.
  if (presence_ && uid != 0 && presence_->HeldByOtherNode(std::string(channel), uid)) {
    return taken(uid);
  }
  for (int draw = 1;; ++draw) {
    const video_protocol::Reply reply = channels_.Join(participant.connection, channel, uid);
    if (!reply.ok()) {
      joined.error = reply.error;
      return joined;
    }
    // Starts afresh on each draw, so that nothing from a draw given up reaches the joiner.
    joined = Joined{};
    // The join is the answer; what else is queued follows it.
    for (video_protocol::Event& event : channels_.Poll(participant.connection)) {
      if (const auto* done = std::get_if<video_protocol::JoinSucceeded>(&event)) {
        joined.uid = done->uid;
      } else {
        joined.events.push_back(std::move(event));
      }
    }
    // Claimed at once, so that no node gives it meanwhile.
    if (!presence_ || presence_->Claim(std::string(channel), joined.uid)) break;
    static_cast<void>(channels_.Leave(participant.connection));
    static_cast<void>(channels_.Poll(participant.connection));
    // A uid asked for gets one try; a drawn one gets up to kUidDraws: claims failing on draws 1 to
    // 3 go round again, and a failure on the 4th refuses the joiner.
    if (uid != 0 || draw == kUidDraws) return taken(joined.uid);
  }
  joined.janus = janus_;
  // A join elsewhere leaves the channel it was in.
  LeftLocked(participant, video_protocol::OfflineReason::Quit);
  if (presence_) {
    participant.account = std::string(account);
    participant.channel = std::string(channel);
    participant.uid = joined.uid;
    TellOthers(presence_->Joined(account, participant.channel, joined.uid), joined.events);
  }
  return joined;
}

// A session without a participant counts as having left. The participant's entry and connection
// stay for a later Join, and the other nodes hear of it only if the local leave worked.
std::string VideoRelay::Leave(std::uint64_t session) {
  std::lock_guard lock(mutex_);
  const auto found = bySession_.find(session);
  if (found == bySession_.end()) return {};
  const std::string error = channels_.Leave(found->second.connection).error;
  if (error.empty()) LeftLocked(found->second, video_protocol::OfflineReason::Quit);
  return error;
}

std::string VideoRelay::SetCamera(std::uint64_t session, bool on) {
  std::lock_guard lock(mutex_);
  const auto found = bySession_.find(session);
  if (found == bySession_.end()) return "not in a channel";
  const Participant& participant = found->second;
  std::string error = channels_.SetCamera(participant.connection, on).error;
  if (error.empty() && presence_ && !participant.channel.empty()) {
    presence_->Camera(participant.channel, participant.uid, on);
  }
  return error;
}

void VideoRelay::Detach(std::uint64_t session, const void* holder, bool goodbye) {
  std::lock_guard lock(mutex_);
  const auto found = bySession_.find(session);
  // A late Detach from an old connection changes nothing once a resume has set a new holder.
  if (found == bySession_.end() || found->second.holder != holder) return;
  if (goodbye) {
    channels_.Disconnect(found->second.connection);
    LeftLocked(found->second, video_protocol::OfflineReason::Quit);
    bySession_.erase(found);
    return;
  }
  found->second.holder = nullptr;
  // Without a callback, DeliverLocked keeps the events for the next Attach.
  found->second.deliver = nullptr;
  found->second.brokenSince = Now();
}

VideoRelay::Events VideoRelay::Attach(std::uint64_t session, const void* holder, Deliver deliver,
                                      std::string_view account) {
  std::lock_guard lock(mutex_);
  const auto found = bySession_.find(session);
  if (found == bySession_.end()) {
    // Its node died: the participant comes here, as it was, before the
    // others are told it dropped.
    const auto orphan =
        presence_ && !account.empty() ? presence_->HeldElsewhere(account) : std::nullopt;
    if (!orphan) return {};
    Participant& participant = bySession_[session];
    participant.connection = channels_.Connect();
    participant.holder = holder;
    participant.deliver = std::move(deliver);
    // Unlike in Join, a failure here undoes the entry, so the session is again one without a
    // participant.
    if (!channels_.Join(participant.connection, orphan->first, orphan->second).ok()) {
      channels_.Disconnect(participant.connection);
      bySession_.erase(session);
      return {};
    }
    Events events;
    for (video_protocol::Event& event : channels_.Poll(participant.connection)) {
      // The device did not ask for this join, so its success is not passed on as an event.
      if (!std::holds_alternative<video_protocol::JoinSucceeded>(event)) {
        events.push_back(std::move(event));
      }
    }
    participant.account = std::string(account);
    participant.channel = orphan->first;
    participant.uid = orphan->second;
    const services::redis_store::RedisPresence::Others others =
        presence_->Joined(account, orphan->first, orphan->second, true);
    // Here its camera stays as it was.
    if (others.ownCameraOff) static_cast<void>(channels_.SetCamera(participant.connection, false));
    TellOthers(others, events);
    return events;
  }
  found->second.holder = holder;
  found->second.deliver = std::move(deliver);
  found->second.brokenSince.reset();
  // Hands over the kept events and leaves the list empty, so that a second resume does not repeat
  // them.
  return std::exchange(found->second.kept, {});
}

// Asks for no holder, unlike Detach: the session itself is over, whoever delivers for it.
void VideoRelay::Quit(std::uint64_t session) {
  std::lock_guard lock(mutex_);
  const auto found = bySession_.find(session);
  if (found == bySession_.end()) return;
  channels_.Disconnect(found->second.connection);
  LeftLocked(found->second, video_protocol::OfflineReason::Quit);
  bySession_.erase(found);
}

void VideoRelay::Tick() {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = Now();
  for (auto it = bySession_.begin(); it != bySession_.end();) {
    Participant& participant = it->second;
    // With a grace of 30 s and a break at 100 s, a tick at 129 s still polls the participant and
    // one at 130 s drops it.
    if (participant.brokenSince && now - *participant.brokenSince >= grace_) {
      channels_.Drop(participant.connection);
      LeftLocked(participant, video_protocol::OfflineReason::Dropped);
      // erase gives the next entry, so this branch must skip the increment below.
      it = bySession_.erase(it);
      continue;
    }
    DeliverLocked(participant, channels_.Poll(participant.connection));
    ++it;
  }
  if (presence_ && now - lastBeat_ >= kBeat) {
    lastBeat_ = now;
    // A set, so that a channel with several participants here is named once.
    std::set<std::string> channels;
    for (const auto& [session, participant] : bySession_) {
      if (!participant.channel.empty()) channels.insert(participant.channel);
    }
    presence_->Beat(channels, now);
  }
}

}  // namespace vesk::server
