/*
 * Lets nodes that share a Redis know who is in which video channel. Each channel has a hash of uid
 * to node and a set of uids with their camera off; each account has a record of where it is, and
 * each node has a key that expires unless Beat renews it. Changes are written there and announced
 * on the channel's presence channel, where the watch hands other nodes' messages to OnMessage and
 * on to the handler. Commands go through link_. A node's own announcements come back to it too and
 * are dropped, save for departures with reason 1.
 */
#include "services/redis_store/redis_presence.h"

#include <hiredis/hiredis.h>

#include <charconv>
#include <set>
#include <sstream>

#include "services/backend/random_tokens.h"
#include "services/redis_store/redis_keys.h"
#include "services/redis_store/redis_link.h"
#include "services/redis_store/redis_scripts.h"
#include "services/redis_store/redis_watch.h"

namespace vesk::services::redis_store {

namespace {

// How long a node counts as alive after its last beat.
constexpr std::chrono::milliseconds kAlive{3000};
// Bounds how long an account's record stays when nothing removes it.
constexpr std::chrono::seconds kParticipantKept = std::chrono::hours(24);

// The view points into the reply, which must outlive it. Null and other reply types read as empty.
std::string_view TextOf(const redisReply* reply) {
  return reply != nullptr && reply->type == REDIS_REPLY_STRING
             ? std::string_view(reply->str, reply->len)
             : std::string_view();
}

// The whole text must be a decimal number from 1 to 4294967295: "42" gives 42, while "", "0",
// "42x" and "4294967296" give none.
std::optional<std::uint32_t> UidOf(std::string_view text) {
  std::uint32_t uid = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), uid);
  if (problem != std::errc() || end != text.data() + text.size() || uid == 0) return std::nullopt;
  return uid;
}

// The members of a channel: uid and node, from HGETALL.
std::vector<std::pair<std::uint32_t, std::string>> MembersOf(const RedisReply& all) {
  std::vector<std::pair<std::uint32_t, std::string>> members;
  if (!all || all->type != REDIS_REPLY_ARRAY) return members;
  // HGETALL answers with fields and values in turn: 7, a, 9, b reads as uid 7 on node a and uid 9
  // on node b. A field that is no uid is skipped with its value.
  for (std::size_t i = 0; i + 1 < all->elements; i += 2) {
    if (const std::optional<std::uint32_t> uid = UidOf(TextOf(all->element[i]))) {
      members.emplace_back(*uid, std::string(TextOf(all->element[i + 1])));
    }
  }
  return members;
}

}  // namespace

// The node's name is drawn anew for each object, so after a restart the former participants belong
// to another node and are dropped as a dead node's. Members are initialized in the order the class
// declares them, and log_ has to come before link_ and watch_, which are given copies of it.
RedisPresence::RedisPresence(RedisAddress address, std::chrono::milliseconds grace,
                             std::function<void(std::string_view)> log)
    : grace_(grace),
      node_(backend::RandomUrlSafeText(12)),
      log_(std::move(log)),
      link_(std::make_unique<RedisLink>(
          RedisLink::Options{address, std::chrono::milliseconds(2000),
                             std::chrono::milliseconds(2000), {}, log_})),
      watch_(std::make_unique<RedisWatch>(address, std::chrono::milliseconds(2000), log_)) {
  watch_->SetHandlers({[this](const std::string& channel, const std::string& message) {
                         OnMessage(channel, message);
                       },
                       nullptr});
}

RedisPresence::~RedisPresence() {
  // The handler holds this, so it is taken out before the object's members go.
  watch_->SetHandlers({});
  watch_.reset();
}

void RedisPresence::SetHandler(std::function<void(const PresenceEvent&)> handler) {
  // OnMessage calls the handler under the same lock, so this waits for a call in progress to end.
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

// Writes this participant down, announces it, then reads who else is there. On failure the result
// is empty, which looks the same as a channel with nobody from other nodes.
RedisPresence::Others RedisPresence::Joined(std::string_view account, const std::string& channel,
                                            std::uint32_t uid, bool takenOver) {
  Others others;
  std::string error;
  const std::string uidText = std::to_string(uid);
  const std::string kept = std::to_string(kParticipantKept.count());
  const std::string alive = std::to_string(kAlive.count());
  // Subscribed first, so that no departure falls between the read and it.
  bool done = watch_->Subscribe(PresenceChannel(channel), error);
  // These strings have names because the commands below hold views of them.
  const std::string nodeKey = NodeKey(node_);
  const std::string members = ChannelMembersKey(channel);
  const std::string camerasOff = CamerasOffKey(channel);
  const std::string participant = ParticipantKey(account);
  // Three lines, node, channel and uid, which HeldElsewhere reads back in that order.
  const std::string where = node_ + "\n" + channel + "\n" + uidText;
  const std::string presence = PresenceChannel(channel);
  const std::string told = "j " + uidText + " " + node_;
  // The node's life key goes first, so that no other node finds a member whose node looks dead.
  // The announcement goes last, when the hash already names the member.
  std::vector<std::vector<std::string_view>> commands{
      {"SET", nodeKey, "1", "PX", alive},
      {"HSET", members, uidText, node_},
      {"SET", participant, where, "EX", kept},
      {"PUBLISH", presence, told}};
  // A uid joined afresh may be one a participant with its camera off had.
  if (!takenOver) commands.insert(commands.begin() + 1, {"SREM", camerasOff, uidText});
  RedisReply reply;
  for (const std::vector<std::string_view>& command : commands) {
    // The first failure stops the rest; what was written before it stays.
    if (!done) break;
    reply = link_->Command(command, error);
    done = reply && reply->type != REDIS_REPLY_ERROR;
  }
  RedisReply off;
  // Read after this node's own entry is written: of two nodes joining at once, at least one finds
  // the other here, and the announcements tell the rest.
  if (done) reply = link_->Command({"HGETALL", members}, error);
  if (done && reply) off = link_->Command({"SMEMBERS", camerasOff}, error);
  if (!done || !reply || !off) {
    if (log_) log_("redis presence: the other nodes do not hear of a join: " + error);
    return others;
  }
  std::set<std::uint32_t> offUids;
  for (std::size_t i = 0; off->type == REDIS_REPLY_ARRAY && i < off->elements; ++i) {
    if (const std::optional<std::uint32_t> member = UidOf(TextOf(off->element[i]))) {
      offUids.insert(*member);
    }
  }
  for (const auto& [member, node] : MembersOf(reply)) {
    // This node's own participants are left out, the one just joined among them.
    if (node == node_) continue;
    others.uids.push_back(member);
    if (offUids.contains(member)) others.camerasOff.push_back(member);
  }
  // Can be true when a uid is taken over; a fresh join has just removed it from the set.
  others.ownCameraOff = offUids.contains(uid);
  return others;
}

// Asks the script, which Redis runs as one step, whether this node may have the uid. Without a
// whole-number answer the claim counts as won, so that trouble with Redis does not keep people
// out.
bool RedisPresence::Claim(const std::string& channel, std::uint32_t uid) {
  std::string error;
  RedisReply claimed =
      link_->Script(kClaimUidScript, {ChannelMembersKey(channel)}, {std::to_string(uid), node_}, error);
  if (!claimed || claimed->type != REDIS_REPLY_INTEGER) {
    if (log_) {
      log_("redis presence: a uid was given unchecked against the other nodes: " +
           (claimed && claimed->type == REDIS_REPLY_ERROR ? std::string(claimed->str, claimed->len)
                                                           : error));
    }
    return true;
  }
  return claimed->integer == 1;
}

// A failed look reads as an empty node name and gives false, the same as a uid nobody holds.
bool RedisPresence::HeldByOtherNode(const std::string& channel, std::uint32_t uid) {
  std::string error;
  RedisReply holder = link_->Command({"HGET", ChannelMembersKey(channel), std::to_string(uid)}, error);
  const std::string_view node = TextOf(holder.get());
  return !node.empty() && node != node_;
}

// Announced as "c 42 1 node" for on and "c 42 0 node" for off.
void RedisPresence::Camera(const std::string& channel, std::uint32_t uid, bool on) {
  std::string error;
  const std::string uidText = std::to_string(uid);
  const std::string camerasOff = CamerasOffKey(channel);
  const std::string presence = PresenceChannel(channel);
  const std::string told = "c " + uidText + (on ? " 1 " : " 0 ") + node_;
  // The set lists cameras that are off, so turning one on removes the uid. It changes before the
  // message goes out: a node that joins meanwhile has subscribed before it reads the set, and so
  // learns of the change one way or the other.
  RedisReply done = link_->Command({on ? "SREM" : "SADD", camerasOff, uidText}, error);
  if (done && done->type != REDIS_REPLY_ERROR) {
    done = link_->Command({"PUBLISH", presence, told}, error);
  }
  if (!done || done->type == REDIS_REPLY_ERROR) {
    if (log_) log_("redis presence: the other nodes do not hear of a camera: " + error);
  }
}

// The script gets this node's name along with the uid, and the presence channel along with the
// reason.
void RedisPresence::Left(std::string_view account, const std::string& channel, std::uint32_t uid,
                         int reason) {
  std::string error;
  RedisReply done = link_->Script(kLeaveChannelScript,
                                  {ChannelMembersKey(channel), ParticipantKey(account)},
                                  {std::to_string(uid), node_, std::to_string(reason),
                                   PresenceChannel(channel)},
                                  error);
  if (!done && log_) log_("redis presence: the other nodes do not hear of a departure: " + error);
}

// Finds the channel and uid an account has on another node. None when there is no record, when it
// names this node, or when Redis cannot be asked.
std::optional<std::pair<std::string, std::uint32_t>> RedisPresence::HeldElsewhere(
    std::string_view account) {
  std::string error;
  RedisReply held = link_->Command({"GET", ParticipantKey(account)}, error);
  std::istringstream fields{std::string(TextOf(held.get()))};
  std::string node, channel, uidText;
  // With no record the text is empty and the first getline already fails.
  if (!std::getline(fields, node) || !std::getline(fields, channel) ||
      !std::getline(fields, uidText) || node == node_) {
    return std::nullopt;
  }
  const std::optional<std::uint32_t> uid = UidOf(uidText);
  // Still in its channel: not dropped already.
  RedisReply member = link_->Command({"HGET", ChannelMembersKey(channel), uidText}, error);
  // The record can outlast the stay it describes, so it counts only while the channel's hash still
  // gives this uid to the same node. A failed read gives an empty name and so none.
  if (!uid || TextOf(member.get()) != node) return std::nullopt;
  return std::make_pair(channel, *uid);
}

// Renews this node's sign of life, then looks through the given channels for participants of dead
// nodes. It has to run more often than kAlive, or other nodes take this one for dead.
void RedisPresence::Beat(const std::set<std::string>& channels, Clock::time_point now) {
  std::string error;
  link_->Command({"SET", NodeKey(node_), "1", "PX", std::to_string(kAlive.count())}, error);
  // Remembered for this beat, so a node with many participants costs one EXISTS.
  std::map<std::string, bool> alive;
  auto isAlive = [&](const std::string& node) {
    const auto known = alive.find(node);
    if (known != alive.end()) return known->second;
    RedisReply exists = link_->Command({"EXISTS", NodeKey(node)}, error);
    // Unsure counts as alive: nobody is dropped on a failed look.
    const bool live = !exists || exists->type != REDIS_REPLY_INTEGER || exists->integer != 0;
    return alive.emplace(node, live).first->second;
  };
  // Built afresh each beat from what is still orphaned.
  std::map<std::pair<std::string, std::uint32_t>, Clock::time_point> orphans;
  for (const std::string& channel : channels) {
    const RedisReply all = link_->Command({"HGETALL", ChannelMembersKey(channel)}, error);
    for (const auto& [uid, node] : MembersOf(all)) {
      if (node == node_ || isAlive(node)) continue;
      const auto key = std::make_pair(channel, uid);
      const auto since = orphanedSince_.find(key);
      const Clock::time_point first = since != orphanedSince_.end() ? since->second : now;
      // Measured from the first beat that found the node dead. With a grace of 10 s, a participant
      // first seen orphaned at 0 s stays at 9 s and is dropped by the first beat at 10 s or later.
      if (now - first < grace_) {
        // Carries the first time over; storing now instead would start the grace again on each
        // beat.
        orphans.emplace(key, first);
        continue;
      }
      // Whichever node gets here first tells everybody, this one included.
      RedisReply dropped = link_->Script(
          kLeaveChannelScript, {ChannelMembersKey(channel), ChannelMembersKey(channel) + ":none"},
          {std::to_string(uid), node, "1", PresenceChannel(channel)}, error);
      if (!dropped && log_) log_("redis presence: a participant of a dead node stays: " + error);
    }
  }
  // Replaces the old map, so that a participant who left, or whose node is alive again, starts
  // with a full grace the next time.
  orphanedSince_ = std::move(orphans);
}

void RedisPresence::OnMessage(const std::string& name, const std::string& message) {
  const std::optional<std::string> channel = ChannelOfPresence(name);
  std::istringstream fields(message);
  std::string kind, uidText, node;
  PresenceEvent event;
  fields >> kind >> uidText;
  int on = 0;
  // The number in the middle depends on the kind: "j 42 n" has none, "o 42 1 n" has a reason and
  // "c 42 0 n" the camera's state. Reading it for the wrong kind would take the node's name for a
  // number.
  if (kind == "o") fields >> event.reason;
  if (kind == "c") fields >> on;
  fields >> node;
  const std::optional<std::uint32_t> uid = UidOf(uidText);
  // A missing or misshapen field leaves the stream failed, so a message cut short is skipped
  // whole.
  if (!channel || !uid || !fields || (kind != "j" && kind != "o" && kind != "c")) {
    if (log_) log_("redis presence: a message on " + name + " does not read; skipped");
    return;
  }
  event.channel = *channel;
  event.uid = *uid;
  event.joined = kind == "j";
  // Set for camera messages alone, so that joins and departures carry no camera state.
  if (kind == "c") event.camera = on != 0;
  event.node = node;
  std::lock_guard lock(mutex_);
  // A departure of this node's participant that another node published
  // (it found this node dead) concerns this node's participants too.
  if (node == node_ && (kind != "o" || event.reason != 1)) return;
  // Runs with mutex_ held: a handler that called SetHandler would lock it twice.
  if (handler_) handler_(event);
}

}  // namespace vesk::services::redis_store
