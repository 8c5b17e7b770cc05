/*
 * Keeps one blocking hiredis connection and runs commands and Lua scripts on it, one at a time
 * under mutex_. Command and Script first go through ConnectedLocked, which keeps, replaces or
 * opens the connection, and then through SendLocked, which does the round trip. A failed round
 * trip frees the context, so the next call connects anew. The constructor opens nothing: the first
 * command does.
 */
#include "services/redis_store/redis_link.h"

#include <hiredis/hiredis.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <thread>

namespace vesk::services::redis_store {

void ReplyFree::operator()(redisReply* reply) const { freeReplyObject(reply); }

namespace {

// Whole seconds and the rest in microseconds: 2500 ms becomes 2 s and 500000 us.
timeval TimevalOf(std::chrono::milliseconds duration) {
  return timeval{static_cast<time_t>(duration.count() / 1000),
                 static_cast<suseconds_t>((duration.count() % 1000) * 1000)};
}

// A connection whose peer has closed it (Redis stopped while it was idle)
// reads as ready with nothing to say: found before a command is sent into it.
bool ClosedByPeer(int fd) {
  pollfd probe{fd, POLLIN, 0};
  // A wait of zero, so the check does not delay the command. Nothing to read, or a failed poll,
  // counts as still open.
  if (poll(&probe, 1, 0) <= 0) return false;
  if ((probe.revents & (POLLHUP | POLLERR)) != 0) return true;
  char byte = 0;
  // MSG_PEEK leaves a waiting byte for hiredis to read. A result of 0 is the peer's orderly end;
  // -1 means no byte was there after all.
  return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// hiredis sends with write(2): into a connection Redis has closed that
// raises SIGPIPE, which would end the whole node. The signal is held back
// on this thread while a command goes out, and taken if it came.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already pending came from elsewhere and is left for whoever blocked it.
    pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
  }
  ~PipeSignalHeld() {
    if (!pendingBefore_) {
      const timespec none{0, 0};
      // Takes what is pending without waiting, until none is left. This has to come before the
      // mask is restored, or the signal would be delivered at that moment.
      while (sigtimedwait(&pipe_, nullptr, &none) > 0) {
      }
    }
    // Puts back the whole earlier mask rather than unblocking SIGPIPE, so a thread that had it
    // blocked keeps it blocked.
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  sigset_t pipe_;
  sigset_t before_;
  bool pendingBefore_ = false;
};

}  // namespace

RedisLink::RedisLink(Options options) : options_(std::move(options)) {}

RedisLink::~RedisLink() {
  if (context_ != nullptr) redisFree(context_);
}

// Needs mutex_ held, also while it sleeps between tries, so other callers of this link wait with
// it. False means no usable connection.
bool RedisLink::ConnectedLocked(std::string& error) {
  if (context_ != nullptr && context_->err == 0 && !ClosedByPeer(context_->fd)) return true;
  if (context_ != nullptr) {
    redisFree(context_);
    context_ = nullptr;
  }
  // The new connection may reach a Redis that has restarted and holds none of the scripts.
  loaded_.clear();
  const auto giveUp = std::chrono::steady_clock::now() + options_.patience;
  auto pause = std::chrono::milliseconds(20);
  while (true) {
    const timeval timeout = TimevalOf(options_.timeout);
    redisContext* context =
        redisConnectWithTimeout(options_.address.host.c_str(), options_.address.port, timeout);
    if (context != nullptr && context->err == 0 && redisSetTimeout(context, timeout) == REDIS_OK) {
      context_ = context;
      break;
    }
    error = context != nullptr ? context->errstr : "out of memory";
    if (context != nullptr) redisFree(context);
    // Gives up when the next pause would end at or past the deadline. Pauses run 20, 40, 80, 160,
    // 320 and then 500 ms; even a patience of zero gets one attempt.
    if (std::chrono::steady_clock::now() + pause >= giveUp) {
      error = "Redis at " + RedisUrl(options_.address) + " cannot be reached: " + error;
      // reportedDown_ keeps an outage to one log line, however many commands fail during it.
      if (!reportedDown_ && options_.log) options_.log("redis store: " + error);
      reportedDown_ = true;
      return false;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(500));
  }
  if (reportedDown_ && options_.log) {
    options_.log("redis store: connected to " + RedisUrl(options_.address) + " again");
  }
  reportedDown_ = false;
  for (const std::vector<std::string>& command : options_.onConnect) {
    std::vector<std::string_view> args(command.begin(), command.end());
    std::string problem;
    // Goes through SendLocked because Command would lock mutex_ a second time.
    RedisReply reply = SendLocked(args, problem);
    if (!reply) return false;
    // A refusal by Redis is logged and the connection is still used.
    if (reply->type == REDIS_REPLY_ERROR && options_.log) {
      options_.log("redis store: \"" + command.front() + " " + command.at(1) +
                   "\" was refused: " + std::string(reply->str, reply->len));
    }
  }
  return true;
}

RedisReply RedisLink::SendLocked(const std::vector<std::string_view>& args, std::string& error) {
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  for (const std::string_view arg : args) {
    argv.push_back(arg.data());
    lengths.push_back(arg.size());
  }
  const PipeSignalHeld held;
  auto* reply = static_cast<redisReply*>(
      redisCommandArgv(context_, static_cast<int>(argv.size()), argv.data(), lengths.data()));
  // After a null reply hiredis cannot use the context again. The error text lives inside it, so it
  // is copied before the free.
  if (reply == nullptr) {
    error = "the link to Redis broke: " + std::string(context_->errstr);
    redisFree(context_);
    context_ = nullptr;
    return nullptr;
  }
  return RedisReply(reply);
}

RedisReply RedisLink::Command(const std::vector<std::string_view>& args, std::string& error) {
  std::lock_guard lock(mutex_);
  if (!ConnectedLocked(error)) return nullptr;
  return SendLocked(args, error);
}

RedisReply RedisLink::Script(const RedisScript& script, const std::vector<std::string_view>& keys,
                             const std::vector<std::string_view>& args, std::string& error) {
  std::lock_guard lock(mutex_);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!ConnectedLocked(error)) return nullptr;
    // Looked up after ConnectedLocked, which may just have emptied loaded_. The key is the
    // script's address, so a script must stay in place with its text unchanged.
    auto sha = loaded_.find(&script);
    if (sha == loaded_.end()) {
      RedisReply loaded = SendLocked({"SCRIPT", "LOAD", script.text}, error);
      if (!loaded) return nullptr;
      if (loaded->type != REDIS_REPLY_STRING) {
        error = "Redis would not load a script: " + std::string(loaded->str, loaded->len);
        return nullptr;
      }
      sha = loaded_.emplace(&script, std::string(loaded->str, loaded->len)).first;
    }
    // EVALSHA needs the number of keys to tell them from the arguments: two keys and one argument
    // go out as EVALSHA sha 2 k1 k2 a1.
    const std::string count = std::to_string(keys.size());
    std::vector<std::string_view> command{"EVALSHA", sha->second, count};
    command.insert(command.end(), keys.begin(), keys.end());
    command.insert(command.end(), args.begin(), args.end());
    RedisReply reply = SendLocked(command, error);
    if (!reply) return nullptr;
    // Redis restarted behind the connection's back and forgot the script.
    if (reply->type == REDIS_REPLY_ERROR && std::string_view(reply->str, reply->len).starts_with("NOSCRIPT")) {
      // Without its entry the second attempt loads the script again before running it.
      loaded_.erase(&script);
      continue;
    }
    return reply;
  }
  error = "Redis keeps forgetting a script";
  return nullptr;
}

}  // namespace vesk::services::redis_store
