#pragma once

#include <chrono>
#include <condition_variable>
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

// One connection for commands, shared by the threads of a node: commands
// that several threads send at once go out together, and their answers come
// back in one round trip (a pipeline), so that Redis reads and answers them
// at once rather than each on its own. A broken connection is made again before the next command,
// waiting up to `patience` for Redis to come back, so a restart of Redis
// delays commands rather than failing them. A command whose answer is lost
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
  // A command waiting to go out with the next batch, and its answer.
  struct Pending {
    const std::vector<std::string_view>* args = nullptr;
    RedisReply reply;
    std::string error;
    bool done = false;
  };
  // By the thread sending a batch (the "Locked" ones below): a live
  // connection, made again when needed.
  bool ConnectedLocked(std::string& error);
  RedisReply SendLocked(const std::vector<std::string_view>& args, std::string& error);
  // The commands sent in one go, then their answers read.
  void SendBatchLocked(const std::vector<Pending*>& batch);

  const Options options_;
  // The connection: only the thread sending a batch touches it.
  redisContext* context_ = nullptr;
  bool reportedDown_ = false;
  // The commands that wait for the batch on its way to go out.
  std::mutex queueMutex_;
  std::condition_variable sent_;
  std::vector<Pending*> queue_;
  bool sending_ = false;
  // The SHA1 of each script Redis has loaded on this connection.
  std::mutex loadedMutex_;
  std::map<const RedisScript*, std::string> loaded_;
};

}  // namespace vesk::services::redis_store
