/*
 * Keeps one Redis subscription connection alive and hands its messages to the handlers. Read, on
 * the reader thread, connects, resubscribes and parses replies; each message becomes a queued item
 * that Deliver runs on a second thread. Subscribe only sends the command, then waits until Read
 * records the confirmation. mutex_ guards the socket, the stop flag and both channel sets,
 * queueMutex_ the queue, and handlersMutex_ the handlers. Deliver takes mutex_ while holding
 * queueMutex_, so queueMutex_ must never be requested with mutex_ held.
 */
#include "services/redis_store/redis_watch.h"

#include <hiredis/hiredis.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace vesk::services::redis_store {

namespace {

struct ReaderFree {
  void operator()(redisReader* reader) const { redisReaderFree(reader); }
};

// A view into the reply, valid only until the reply is freed; other reply types, such as the
// integer in a subscribe confirmation, give empty text.
std::string_view TextOf(const redisReply* reply) {
  return reply->type == REDIS_REPLY_STRING ? std::string_view(reply->str, reply->len)
                                           : std::string_view();
}

}  // namespace

RedisWatch::RedisWatch(RedisAddress address, std::chrono::milliseconds patience,
                       std::function<void(std::string_view)> log)
    : address_(std::move(address)), patience_(patience), log_(std::move(log)) {
  reader_ = std::thread([this] { Read(); });
  deliverer_ = std::thread([this] { Deliver(); });
}

RedisWatch::~RedisWatch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Wakes a reader blocked in recv. The descriptor is not closed here, since Read still uses it
    // and closes it itself.
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
  }
  changed_.notify_all();
  // The reader has to end before the queue is cleared, or it could add items after the clearing.
  // Deliver returns only on an empty queue, so undelivered messages are discarded.
  reader_.join();
  {
    std::lock_guard lock(queueMutex_);
    queue_.clear();
  }
  queued_.notify_all();
  deliverer_.join();
}

void RedisWatch::SetHandlers(Handlers handlers) {
  // Deliver holds this mutex while a handler runs, so this call waits for that handler and must
  // not be made from inside one.
  std::lock_guard lock(handlersMutex_);
  handlers_ = std::move(handlers);
}

bool RedisWatch::SendLocked(std::initializer_list<std::string_view> args) {
  if (fd_ < 0) return false;
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  for (const std::string_view arg : args) {
    argv.push_back(arg.data());
    lengths.push_back(arg.size());
  }
  char* command = nullptr;
  const int length =
      redisFormatCommandArgv(&command, static_cast<int>(argv.size()), argv.data(), lengths.data());
  if (length < 0) return false;
  std::unique_ptr<char, void (*)(char*)> owned(command, redisFreeCommand);
  // send may take only part of the command, so the loop goes on from the first unsent byte.
  // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
  for (int sent = 0; sent < length;) {
    const ssize_t n = send(fd_, command + sent, static_cast<std::size_t>(length - sent), MSG_NOSIGNAL);
    if (n <= 0) return false;  // the reader finds the broken connection
    sent += static_cast<int>(n);
  }
  return true;
}

bool RedisWatch::Subscribe(const std::string& channel, std::string& error) {
  std::unique_lock lock(mutex_);
  if (confirmed_.contains(channel)) return true;
  // Only the first request for a channel sends the command; later callers just wait. A failed send
  // needs no handling, because the channel stays in wanted_ and the next connection subscribes it,
  // even after this call has timed out.
  if (wanted_.insert(channel).second) SendLocked({"SUBSCRIBE", channel});
  // A connection made meanwhile subscribes every wanted channel itself.
  const bool confirmed = changed_.wait_for(lock, patience_, [&] {
    return stopping_ || confirmed_.contains(channel);
  });
  if (confirmed && !stopping_) return true;
  error = "Redis at " + RedisUrl(address_) + " did not confirm a subscription";
  return false;
}

void RedisWatch::Queue(std::function<void(const Handlers&)> item) {
  {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(item));
  }
  queued_.notify_one();
}

void RedisWatch::Read() {
  bool everConnected = false;
  bool reportedDown = false;
  auto pause = std::chrono::milliseconds(20);
  while (true) {
    const int fd = OpenRedisSocket(address_);
    {
      // Checking stopping_ and publishing fd_ under one lock leaves no gap: either the destructor
      // sees the socket and shuts it down, or this thread sees the stop.
      std::lock_guard lock(mutex_);
      if (stopping_) {
        if (fd >= 0) close(fd);
        return;
      }
      if (fd >= 0) {
        fd_ = fd;
        for (const std::string& channel : wanted_) SendLocked({"SUBSCRIBE", channel});
      }
    }
    if (fd < 0) {
      if (!reportedDown && log_) {
        log_("redis store: cannot subscribe at " + RedisUrl(address_) + "; trying again");
      }
      reportedDown = true;
      std::unique_lock lock(mutex_);
      // Waiting on changed_ lets the destructor cut the pause short. Repeated failures wait 20,
      // 40, 80, 160, 320 and then 500 ms each time.
      changed_.wait_for(lock, pause, [this] { return stopping_; });
      pause = std::min(pause * 2, std::chrono::milliseconds(500));
      continue;
    }
    pause = std::chrono::milliseconds(20);
    if (reportedDown && log_) log_("redis store: subscribed at " + RedisUrl(address_) + " again");
    reportedDown = false;
    // Whatever was published while no connection listened is lost.
    if (everConnected) Queue([](const Handlers& handlers) {
        if (handlers.missed) handlers.missed();
      });
    everConnected = true;

    std::unique_ptr<redisReader, ReaderFree> reader(redisReaderCreate());
    char buffer[16384];
    bool open = true;
    while (open) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0 || redisReaderFeed(reader.get(), buffer, static_cast<std::size_t>(n)) != REDIS_OK) {
        break;
      }
      void* parsed = nullptr;
      // One recv can bring several replies or a piece of one. This loop takes out every complete
      // reply; a null result means more bytes are needed.
      while (open) {
        if (redisReaderGetReply(reader.get(), &parsed) != REDIS_OK) {
          open = false;
          break;
        }
        if (parsed == nullptr) break;
        std::unique_ptr<redisReply, void (*)(void*)> reply(static_cast<redisReply*>(parsed),
                                                           freeReplyObject);
        if (reply->type != REDIS_REPLY_ARRAY || reply->elements < 3) continue;
        const std::string_view kind = TextOf(reply->element[0]);
        std::string channel(TextOf(reply->element[1]));
        if (kind == "subscribe") {
          {
            std::lock_guard lock(mutex_);
            confirmed_.insert(std::move(channel));
          }
          changed_.notify_all();
        } else if (kind == "message") {
          // The strings are owned by the queued item, since the reply they came from is freed at
          // the end of this pass.
          Queue([channel = std::move(channel),
                 message = std::string(TextOf(reply->element[2]))](const Handlers& handlers) {
            if (handlers.message) handlers.message(channel, message);
          });
        }
      }
    }
    {
      // Closing and resetting fd_ under the lock keeps SendLocked and the destructor from using a
      // descriptor number the system may already have given to something else. Clearing confirmed_
      // makes Subscribe wait for the next connection.
      std::lock_guard lock(mutex_);
      close(fd);
      fd_ = -1;
      confirmed_.clear();
      if (stopping_) return;
    }
    if (log_) log_("redis store: the subscription link to " + RedisUrl(address_) + " broke");
  }
}

void RedisWatch::Deliver() {
  while (true) {
    std::function<void(const Handlers&)> item;
    {
      std::unique_lock lock(queueMutex_);
      queued_.wait(lock, [this] {
        std::lock_guard stop(mutex_);
        return stopping_ || !queue_.empty();
      });
      if (queue_.empty()) return;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    // The item runs without queueMutex_, so the reader can go on queueing while a slow handler
    // works.
    std::lock_guard lock(handlersMutex_);
    item(handlers_);
  }
}

}  // namespace vesk::services::redis_store
