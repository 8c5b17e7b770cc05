/*
 * Shares a fixed set of connections among threads. Command and Script take an idle link, run on it
 * and give it back; mutex_ guards just the idle list, so round trips on different links overlap.
 */
#include "services/redis_store/redis_links.h"

#include <algorithm>

namespace vesk::services::redis_store {

RedisLinks::RedisLinks(const RedisLink::Options& options, std::size_t count) {
  // At least one link, even for a count of 0: with none, Take would wait forever.
  for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) {
    links_.push_back(std::make_unique<RedisLink>(options));
  }
  // Taken from the back: the first link first.
  for (auto link = links_.rbegin(); link != links_.rend(); ++link) idle_.push_back(link->get());
}

RedisLinks::~RedisLinks() = default;

RedisLink& RedisLinks::Take() {
  std::unique_lock lock(mutex_);
  given_.wait(lock, [this] { return !idle_.empty(); });
  // The back holds the link given back last.
  RedisLink* link = idle_.back();
  idle_.pop_back();
  return *link;
}

void RedisLinks::Give(RedisLink& link) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(&link);
  }
  // Notified after the unlock, so the woken thread finds mutex_ free.
  given_.notify_one();
}

RedisReply RedisLinks::Command(const std::vector<std::string_view>& args, std::string& error) {
  RedisLink& link = Take();
  RedisReply reply = link.Command(args, error);
  Give(link);
  return reply;
}

RedisReply RedisLinks::Script(const RedisScript& script, const std::vector<std::string_view>& keys,
                              const std::vector<std::string_view>& args, std::string& error) {
  RedisLink& link = Take();
  RedisReply reply = link.Script(script, keys, args, error);
  Give(link);
  return reply;
}

}  // namespace vesk::services::redis_store
