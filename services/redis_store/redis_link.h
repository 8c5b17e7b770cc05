#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "services/redis_store/redis_address.h"

struct redisContext;
struct redisReply;

namespace vesk::services::redis_store {

struct ReplyFree {
  void operator()(redisReply* reply) const;
};
using RedisReply = std::unique_ptr<redisReply, ReplyFree>;

// A Lua script, run by the SHA1 that SCRIPT LOAD gave for it (EVALSHA),
// loaded again when Redis has forgotten it (after a restart).
struct RedisScript {
  std::string text;
};

// One connection for commands, one command at a time (RedisLinks gives a
// node's threads several). A broken connection is made again before the
// next command, waiting up to `patience` for Redis to come back, so a
// restart of Redis delays commands rather than failing them. A command whose answer is lost
// is not sent again: whether it was carried out is not known.
class RedisLink {
 public:
  struct Options {
    RedisAddress address;
    std::chrono::milliseconds patience{10000};
    std::chrono::milliseconds timeout{5000};
    // Sent on every new connection (the AOF settings).
    std::vector<std::vector<std::string>> onConnect;
    std::function<void(std::string_view)> log;
  };
  explicit RedisLink(Options options);
  ~RedisLink();
  RedisLink(const RedisLink&) = delete;
  RedisLink& operator=(const RedisLink&) = delete;

  // The reply (Redis's own errors included), or null with why there is none.
  RedisReply Command(const std::vector<std::string_view>& args, std::string& error);
  RedisReply Script(const RedisScript& script, const std::vector<std::string_view>& keys,
                    const std::vector<std::string_view>& args, std::string& error);

 private:
  // Under mutex_: a live connection, made again when needed.
  bool ConnectedLocked(std::string& error);
  RedisReply SendLocked(const std::vector<std::string_view>& args, std::string& error);

  const Options options_;
  std::mutex mutex_;
  redisContext* context_ = nullptr;
  bool reportedDown_ = false;
  // The SHA1 of each script Redis has loaded on this connection.
  std::map<const RedisScript*, std::string> loaded_;
};

}  // namespace vesk::services::redis_store
