#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/redis_store/redis_address.h"

namespace vesk::services::redis_store {

class RedisLink;
class RedisWatch;

// A join, a departure or a camera turned off or on in a video channel, as
// one node tells the others.
struct PresenceEvent {
  std::string channel;
  std::uint32_t uid = 0;
  bool joined = false;
  int reason = 0;    // of a departure: 0 quit, 1 dropped
  // Set: the participant's camera is now on (true) or off; neither a join
  // nor a departure.
  std::optional<bool> camera;
  std::string node;  // whose participant it is (was)
};

// The membership of the video channels across the nodes of one backend, in
// Redis: vesk:channel:{<name>} maps each uid to the node whose participant
// it is, vesk:participant:{<account>} names an account's participant, each
// live node keeps vesk:node:<node> for a few seconds at a time, and joins
// departures and cameras turned off or on are published on
// vesk:presence:{<name>}, and vesk:cameras-off:{<name>} holds the uids whose
// camera is off. A participant
// whose node has stopped beating is taken out, as dropped, by a node that
// shares its channel once the grace has passed, unless its device has come
// back on another node meanwhile. Thread-safe.
class RedisPresence {
 public:
  using Clock = std::chrono::steady_clock;

  RedisPresence(RedisAddress address, std::chrono::milliseconds grace,
                std::function<void(std::string_view)> log);
  ~RedisPresence();
  RedisPresence(const RedisPresence&) = delete;
  RedisPresence& operator=(const RedisPresence&) = delete;

  const std::string& Node() const { return node_; }
  // What the other nodes tell of the channels this node joined, on the
  // store's thread; the node's own events are not handed back.
  void SetHandler(std::function<void(const PresenceEvent&)> handler);

  // The others in a channel, as a joiner is told of them.
  struct Others {
    std::vector<std::uint32_t> uids;
    std::vector<std::uint32_t> camerasOff;  // of those
    bool ownCameraOff = false;              // of the participant taken over
  };
  // Whether uid is this node's to give in channel: false when a participant
  // of another node has it (alive, or dead and not dropped yet); else it is
  // this node's from now on. A Redis out of reach gives true (logged), as a
  // join is then told to nobody either.
  bool Claim(const std::string& channel, std::uint32_t uid);
  // Whether a participant of another node has uid in channel now (false
  // when Redis is out of reach), to refuse a uid asked for before it is
  // tried here.
  bool HeldByOtherNode(const std::string& channel, std::uint32_t uid);
  // account's participant here is uid in channel (joined now, or taken over
  // from a node that died): the participants the other nodes have there.
  // A participant joined afresh has its camera on; one taken over keeps
  // what it had.
  Others Joined(std::string_view account, const std::string& channel, std::uint32_t uid,
                bool takenOver = false);
  // This node's participant uid turned its camera off or on.
  void Camera(const std::string& channel, std::uint32_t uid, bool on);
  // This node's participant has left.
  void Left(std::string_view account, const std::string& channel, std::uint32_t uid, int reason);
  // The participant account has on another node, for this node to take
  // over (its device has come here: that node has died, most likely, since
  // a device tries its node again before it moves): its channel and uid.
  std::optional<std::pair<std::string, std::uint32_t>> HeldElsewhere(std::string_view account);
  // Now and then (a second or so apart): this node is alive, and the
  // participants of dead nodes in these channels are dropped once their
  // grace has passed since this node first found them so.
  void Beat(const std::set<std::string>& channels, Clock::time_point now);

 private:
  void OnMessage(const std::string& channel, const std::string& message);

  const std::chrono::milliseconds grace_;
  const std::string node_;
  const std::function<void(std::string_view)> log_;
  std::unique_ptr<RedisLink> link_;
  std::unique_ptr<RedisWatch> watch_;
  std::mutex mutex_;
  std::function<void(const PresenceEvent&)> handler_;
  // When each participant (channel, uid) of a dead node was first found so.
  std::map<std::pair<std::string, std::uint32_t>, Clock::time_point> orphanedSince_;
};

}  // namespace vesk::services::redis_store
