#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "services/redis_store/redis_address.h"

namespace vesk::services::redis_store {

// The node's subscriptions to Redis channels, on a connection of their own:
// one thread reads it, another hands each message on, so that whoever waits
// for a subscription to be in place never waits behind a message's handler.
// A broken connection is made again, every channel subscribed again, and
// then the handler is told that messages may have been missed.
class RedisWatch {
 public:
  struct Handlers {
    std::function<void(const std::string& channel, const std::string& message)> message;
    std::function<void()> missed;
  };
  RedisWatch(RedisAddress address, std::chrono::milliseconds patience,
             std::function<void(std::string_view)> log);
  ~RedisWatch();
  RedisWatch(const RedisWatch&) = delete;
  RedisWatch& operator=(const RedisWatch&) = delete;

  // Replaces the handlers; once it returns the old ones are not running.
  void SetHandlers(Handlers handlers);
  // Returns once Redis has confirmed the subscription (at once for one in
  // place); false with why when it could not be made within the patience.
  bool Subscribe(const std::string& channel, std::string& error);

 private:
  void Read();
  void Deliver();
  // Under mutex_: sends a command on the live connection.
  bool SendLocked(std::initializer_list<std::string_view> args);
  void Queue(std::function<void(const Handlers&)> item);

  const RedisAddress address_;
  const std::chrono::milliseconds patience_;
  const std::function<void(std::string_view)> log_;

  std::mutex mutex_;
  std::condition_variable changed_;
  int fd_ = -1;
  bool stopping_ = false;
  std::set<std::string> wanted_;
  std::set<std::string> confirmed_;

  std::mutex queueMutex_;
  std::condition_variable queued_;
  std::deque<std::function<void(const Handlers&)>> queue_;
  std::mutex handlersMutex_;
  Handlers handlers_;

  std::thread reader_;
  std::thread deliverer_;
};

}  // namespace vesk::services::redis_store
