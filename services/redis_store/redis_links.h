#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "services/redis_store/redis_link.h"

namespace vesk::services::redis_store {

// A few RedisLinks for the threads of a node, so that one thread's round
// trip does not hold up the others' commands: each command takes a link
// nobody is using (waiting for one when all are), the one used last first,
// so that a node that sends one command at a time keeps one connection.
// Every link connects when first used and sets the same things up.
class RedisLinks {
 public:
  RedisLinks(const RedisLink::Options& options, std::size_t count);
  ~RedisLinks();
  RedisLinks(const RedisLinks&) = delete;
  RedisLinks& operator=(const RedisLinks&) = delete;

  // As RedisLink's.
  RedisReply Command(const std::vector<std::string_view>& args, std::string& error);
  RedisReply Script(const RedisScript& script, const std::vector<std::string_view>& keys,
                    const std::vector<std::string_view>& args, std::string& error);

 private:
  RedisLink& Take();
  void Give(RedisLink& link);

  std::vector<std::unique_ptr<RedisLink>> links_;
  std::mutex mutex_;
  std::condition_variable given_;
  std::vector<RedisLink*> idle_;
};

}  // namespace vesk::services::redis_store
