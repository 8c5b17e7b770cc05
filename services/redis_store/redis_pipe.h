#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "services/redis_store/redis_link.h"

namespace vesk::services::redis_store {

// One connection on which commands go out as they come, without waiting for
// the answers of those before them. What arrives together Redis reads at
// once and answers in one write, so that many commands on their way cost it
// a few reads and writes rather than one each. The answers come back in the
// order the commands went out, each handed to its command's callback on the
// pipe's own thread; a callback must not wait for another answer of this
// pipe. A connection that breaks, or that stays silent for the timeout while
// answers are due, fails the commands it owes (whether Redis carried them
// out is not known) and is made again for the next command, which waits up
// to the patience for Redis to come back.
class RedisPipe {
 public:
  // The reply (Redis's own errors included), or null with why there is none.
  using Done = std::function<void(RedisReply reply, const std::string& error)>;

  explicit RedisPipe(RedisLink::Options options);
  // Fails the commands still owed an answer.
  ~RedisPipe();
  RedisPipe(const RedisPipe&) = delete;
  RedisPipe& operator=(const RedisPipe&) = delete;

  // done is called once, maybe before Send returns (when no connection can
  // be had).
  void Send(const std::vector<std::string_view>& args, Done done);
  // By its SHA1 (EVALSHA), and by its text (EVAL) when Redis has forgotten it.
  void Script(const RedisScript& script, const std::vector<std::string_view>& keys,
              const std::vector<std::string_view>& args, Done done);

 private:
  // Under sendMutex_: a live connection, made when there is none.
  bool ConnectedLocked(std::string& error);
  // Under sendMutex_: the command written and its callback (moved from
  // done) queued; false, done kept, when the connection has broken since it
  // was made.
  bool WriteLocked(const std::vector<std::string_view>& args, Done& done);
  // The reader thread.
  void Read();
  // Ends the connection of `generation` (if it is still the one), failing
  // what it owes.
  void Break(std::uint64_t generation, const std::string& why);

  const RedisLink::Options options_;
  // Held while a command is written, so that commands go out whole and in
  // the order of their callbacks.
  std::mutex sendMutex_;
  bool reportedDown_ = false;
  // The SHA1 of each script.
  std::map<const RedisScript*, std::string> shas_;

  std::mutex mutex_;
  std::condition_variable changed_;
  int fd_ = -1;
  // Counts connections, so that a broken one is not taken for its successor.
  std::uint64_t generation_ = 0;
  std::deque<Done> owed_;
  bool stopping_ = false;
  std::thread reader_;
};

}  // namespace vesk::services::redis_store
