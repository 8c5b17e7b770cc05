/*
 * Keeps channels of participants and an event queue per connection, all under one mutex that every
 * public method holds for its whole call. Connect issues an id, Join ties it to a channel and uid,
 * and later requests find their participant through that pair. Changes are pushed into the queues
 * of the other members, and Poll empties a queue. No timer runs: silent participants are dropped
 * only when someone joins or polls their channel. The private helpers expect mutex_ to be held
 * already.
 */
#include "services/video/service.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace vesk::services::video {
namespace {

constexpr std::size_t kMaxChannelName = 64;

// Names travel to other devices and into logs: printable ASCII only.
bool IsValidChannelName(std::string_view name) {
  if (name.empty() || name.size() > kMaxChannelName) return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// Takes auto because the channel type is private to Service and cannot be named out here.
bool Holds(const auto& channel, Uid uid) {
  return std::any_of(channel.members.begin(), channel.members.end(),
                     [uid](const auto& member) { return member.uid == uid; });
}

// Four bytes per pixel, so a 2 by 2 frame needs exactly 16. The sides are checked as positive
// before the casts, which would turn a negative one into a huge size.
bool IsValidFrame(const Frame& frame) {
  return frame.width > 0 && frame.height > 0 && frame.rgba != nullptr &&
         frame.rgba->size() ==
             static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4;
}

}  // namespace

// The random device is consulted only when no seed is given.
Service::Service(std::shared_ptr<const Clock> clock, std::optional<std::uint32_t> uidSeed)
    : clock_(clock ? std::move(clock) : std::make_shared<SteadyClock>()),
      uidRandom_(uidSeed ? *uidSeed : std::random_device{}()) {}

ConnectionId Service::Connect() {
  std::lock_guard lock(mutex_);
  // Ids count up from 1 and are not reused, so a forgotten connection's id cannot come to mean a
  // newer one.
  const ConnectionId id = ++lastConnection_;
  connections_.emplace(id, Connection{});
  return id;
}

void Service::Disconnect(ConnectionId connection) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(connection);
  if (it == connections_.end()) return;
  // A cut connection's member is left in the channel although its connection is erased below;
  // Sweep later removes it and copes with the missing connection.
  if (!it->second.cut && !it->second.channel.empty()) {
    RemoveMember(it->second.channel, it->second.uid, OfflineReason::Quit);
  }
  connections_.erase(it);
}

void Service::Drop(ConnectionId connection) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(connection);
  if (it == connections_.end()) return;
  // Unlike Disconnect, this does not look at cut: the participant goes at once either way.
  if (!it->second.channel.empty()) {
    RemoveMember(it->second.channel, it->second.uid, OfflineReason::Dropped);
  }
  connections_.erase(it);
}

Reply Service::Join(ConnectionId connection, std::string_view channelName, Uid requestedUid) {
  std::lock_guard lock(mutex_);
  Connection* joiner = FindLive(connection);
  if (joiner == nullptr) return {"no such connection, or it was lost"};
  if (!joiner->channel.empty()) return {"already in channel " + joiner->channel};
  if (!IsValidChannelName(channelName)) {
    return {"a channel name has 1 to 64 printable ASCII characters"};
  }
  const std::string name(channelName);
  // Sweeping first frees the uids of silent members, so a device can return under its old uid. It
  // must also come before the reference below is taken, because removing the last member erases
  // the channel.
  Sweep(name);
  // Creates the channel when it is new. The refusal below cannot leave an empty one behind, since
  // it needs a member holding the uid.
  Channel& channel = channels_[name];
  if (requestedUid != 0 && Holds(channel, requestedUid)) {
    return {"uid " + std::to_string(requestedUid) + " is already in channel " + name};
  }
  const Uid uid = requestedUid != 0 ? requestedUid : NewUid(channel);

  joiner->channel = name;
  joiner->uid = uid;
  joiner->events.push_back(JoinSucceeded{uid});
  for (const Member& member : channel.members) {
    joiner->events.push_back(UserJoined{member.uid});
    // A joiner hears only about cameras that are off; a member counts as on until told otherwise.
    if (!member.cameraOn) joiner->events.push_back(CameraChanged{member.uid, false});
    Tell(member.connection, UserJoined{uid});
  }
  // Added after the loop, so the joiner is not announced to itself. Joining counts as being heard,
  // which starts the silence limit from now.
  channel.members.push_back(Member{uid, connection, clock_->Now(), Frame{}});
  return {};
}

Reply Service::Leave(ConnectionId connection) {
  std::lock_guard lock(mutex_);
  Connection* leaver = FindLive(connection);
  if (leaver == nullptr) return {"no such connection, or it was lost"};
  if (leaver->channel.empty()) return {};
  const std::string name = std::exchange(leaver->channel, {});
  const Uid uid = std::exchange(leaver->uid, 0);
  // Events of the old channel must not reach the device after it has left, where they could be
  // mistaken for those of its next channel.
  leaver->events.clear();
  RemoveMember(name, uid, OfflineReason::Quit);
  return {};
}

Reply Service::SetCamera(ConnectionId connection, bool on) {
  std::lock_guard lock(mutex_);
  const Connection* sender = FindLive(connection);
  if (sender == nullptr) return {"no such connection, or it was lost"};
  Member* member = FindMember(*sender);
  if (member == nullptr) return {"not in a channel"};
  // Even a request that changes nothing is a sign of life.
  member->lastHeard = clock_->Now();
  if (member->cameraOn == on) return {};
  member->cameraOn = on;
  for (const Member& other : channels_[sender->channel].members) {
    if (other.uid != member->uid) Tell(other.connection, CameraChanged{member->uid, on});
  }
  return {};
}

Reply Service::Publish(ConnectionId connection, Frame frame) {
  std::lock_guard lock(mutex_);
  const Connection* publisher = FindLive(connection);
  if (publisher == nullptr) return {"no such connection, or it was lost"};
  Member* member = FindMember(*publisher);
  if (member == nullptr) return {"not in a channel"};
  if (!IsValidFrame(frame)) return {"a frame holds width * height * 4 bytes"};
  // One counter serves all participants, so two accepted frames never share a serial. A refused
  // frame uses up no number and does not refresh lastHeard.
  frame.serial = ++lastSerial_;
  member->frame = std::move(frame);
  member->lastHeard = clock_->Now();
  return {};
}

Frame Service::LatestFrame(ConnectionId viewer, Uid uid) const {
  std::lock_guard lock(mutex_);
  const Connection* connection = FindLive(viewer);
  if (connection == nullptr || connection->channel.empty()) return {};
  auto channel = channels_.find(connection->channel);
  if (channel == channels_.end()) return {};
  for (const Member& member : channel->second.members) {
    if (member.uid == uid) return member.frame;
  }
  return {};
}

std::vector<Event> Service::Poll(ConnectionId connection) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(connection);
  if (it == connections_.end()) return {};
  Connection& polling = it->second;
  if (!polling.cut && !polling.channel.empty()) {
    // Heard comes before the sweep, so a poller returning after a long gap keeps its place if
    // nobody swept the channel meanwhile. What the sweep queues for it is part of this same
    // answer.
    Heard(polling);
    // A copy: the sweep may take the poller out of its channel.
    Sweep(std::string(polling.channel));
  }
  return std::exchange(polling.events, {});
}

void Service::CutConnection(ConnectionId connection) {
  std::lock_guard lock(mutex_);
  Connection* victim = FindLive(connection);
  if (victim == nullptr) return;
  // The channel and uid stay set, so the member remains visible to the others until a sweep.
  // ConnectionLost is queued directly because Tell skips cut connections; the next Poll hands it
  // out once.
  victim->cut = true;
  victim->events.clear();
  victim->events.push_back(ConnectionLost{});
}

Service::Connection* Service::FindLive(ConnectionId connection) {
  auto it = connections_.find(connection);
  return it == connections_.end() || it->second.cut ? nullptr : &it->second;
}

const Service::Connection* Service::FindLive(ConnectionId connection) const {
  auto it = connections_.find(connection);
  return it == connections_.end() || it->second.cut ? nullptr : &it->second;
}

// The pointer leads into the members vector and holds only until a member is added or removed.
Service::Member* Service::FindMember(const Connection& connection) {
  if (connection.channel.empty()) return nullptr;
  auto channel = channels_.find(connection.channel);
  if (channel == channels_.end()) return nullptr;
  for (Member& member : channel->second.members) {
    if (member.uid == connection.uid) return &member;
  }
  return nullptr;
}

void Service::Tell(ConnectionId connection, Event event) {
  // A cut connection hears nothing more.
  if (Connection* target = FindLive(connection)) target->events.push_back(std::move(event));
}

void Service::Heard(const Connection& connection) {
  if (Member* member = FindMember(connection)) member->lastHeard = clock_->Now();
}

void Service::Sweep(const std::string& channelName) {
  auto channel = channels_.find(channelName);
  if (channel == channels_.end()) return;
  const auto now = clock_->Now();
  // Collected as copies first, because RemoveMember changes the vector being walked and may erase
  // the whole channel.
  std::vector<Member> silent;
  for (const Member& member : channel->second.members) {
    // The limit itself counts as silent: a member last heard at 1000 ms is kept at 5999 and
    // dropped at 6000.
    if (now - member.lastHeard >= kDropAfter) silent.push_back(member);
  }
  for (const Member& member : silent) {
    RemoveMember(channelName, member.uid, OfflineReason::Dropped);
    auto dropped = connections_.find(member.connection);
    if (dropped == connections_.end()) continue;
    // With its channel cleared but cut not set, a connection that was merely quiet can join again.
    dropped->second.channel.clear();
    dropped->second.uid = 0;
    // A device that was only quiet learns that its session has ended.
    Tell(member.connection, ConnectionLost{});
  }
}

void Service::RemoveMember(const std::string& channelName, Uid uid, OfflineReason reason) {
  auto channel = channels_.find(channelName);
  if (channel == channels_.end()) return;
  auto& members = channel->second.members;
  std::erase_if(members, [uid](const Member& m) { return m.uid == uid; });
  // The member is already erased here, so only those who remain are told.
  for (const Member& member : members) Tell(member.connection, UserOffline{uid, reason});
  if (members.empty()) channels_.erase(channel);
}

Uid Service::NewUid(const Channel& channel) {
  // 0 is left out because in Join it asks for a new uid. A draw already taken in this channel is
  // simply repeated.
  std::uniform_int_distribution<Uid> draw(1, std::numeric_limits<Uid>::max());
  for (;;) {
    const Uid uid = draw(uidRandom_);
    if (!Holds(channel, uid)) return uid;
  }
}

}  // namespace vesk::services::video
