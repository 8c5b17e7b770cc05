/*
 * Sends commands down one socket without waiting, and matches the answers to callbacks by order.
 * Senders, under sendMutex_, connect if needed, queue the callback in owed_ and write the bytes;
 * the reader thread parses the replies and hands each to the front of the queue. mutex_ guards the
 * state both sides share: fd_, generation_, owed_ and stopping_. Where both locks are held,
 * sendMutex_ is taken first. Senders open connections, while the reader alone retires and closes
 * them.
 */
#include "services/redis_store/redis_pipe.h"

#include <hiredis/hiredis.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace vesk::services::redis_store {

namespace {

struct ReaderFree {
  void operator()(redisReader* reader) const { redisReaderFree(reader); }
};

// The name EVALSHA knows a script by, worked out here so that no SCRIPT LOAD round trip is needed.
std::string Sha1Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xa7 adds "a7".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

// A null reply is a broken link, not a forgotten script, and gives false.
bool IsNoScript(const RedisReply& reply) {
  return reply && reply->type == REDIS_REPLY_ERROR &&
         std::string_view(reply->str, reply->len).starts_with("NOSCRIPT");
}

}  // namespace

RedisPipe::RedisPipe(RedisLink::Options options) : options_(std::move(options)) {
  // Started in the body, when the members that Read uses have been built.
  reader_ = std::thread([this] { Read(); });
}

RedisPipe::~RedisPipe() {
  {
    std::lock_guard lock(mutex_);
    // Set under mutex_, so the reader cannot miss it between testing its condition and going to
    // sleep.
    stopping_ = true;
    // The reader sees its connection end, fails what it owes and closes it.
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
  }
  // Wakes a reader that is waiting for a connection; the shutdown above wakes one that is waiting
  // on the socket.
  changed_.notify_all();
  reader_.join();
}

bool RedisPipe::ConnectedLocked(std::string& error) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      error = "the store is closing";
      return false;
    }
    if (fd_ >= 0) return true;
  }
  // The wait holds sendMutex_ but not mutex_: other senders queue up behind it while the reader
  // can go on.
  const auto giveUp = std::chrono::steady_clock::now() + options_.patience;
  auto pause = std::chrono::milliseconds(20);
  int fd = -1;
  while ((fd = OpenRedisSocket(options_.address)) < 0) {
    if (std::chrono::steady_clock::now() + pause >= giveUp) {
      error = "Redis at " + RedisUrl(options_.address) + " cannot be reached";
      if (!reportedDown_ && options_.log) options_.log("redis store: " + error);
      reportedDown_ = true;
      return false;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(500));
  }
  // A Redis that stops reading fails the write rather than holding every
  // sender.
  const timeval timeout{static_cast<time_t>(options_.timeout.count() / 1000),
                        static_cast<suseconds_t>((options_.timeout.count() % 1000) * 1000)};
  // Bounds a blocked send: when the time is up, send fails and WriteLocked ends the connection.
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (reportedDown_ && options_.log) {
    options_.log("redis store: connected to " + RedisUrl(options_.address) + " again");
  }
  reportedDown_ = false;
  {
    std::lock_guard lock(mutex_);
    // The descriptor and its number change together, so that whoever copied both can later tell
    // whether they still belong to the current connection.
    fd_ = fd;
    ++generation_;
  }
  // The reader sleeps while fd_ is negative.
  changed_.notify_all();
  for (const std::vector<std::string>& command : options_.onConnect) {
    std::vector<std::string_view> args(command.begin(), command.end());
    // Runs later on the reader thread, so it owns copies of the log function and the name. Each
    // onConnect command needs at least two words, since at(1) throws for a shorter one.
    Done logRefusal = [log = options_.log, name = command.front() + " " + command.at(1)](
                          RedisReply reply, const std::string&) {
      if (reply && reply->type == REDIS_REPLY_ERROR && log) {
        log("redis store: \"" + name + "\" was refused: " + std::string(reply->str, reply->len));
      }
    };
    // A connection that broke at once is made again by the next command.
    if (!WriteLocked(args, logRefusal)) break;
  }
  // True even after such a break: the caller's own WriteLocked then finds fd_ negative and reports
  // it.
  return true;
}

bool RedisPipe::WriteLocked(const std::vector<std::string_view>& args, Done& done) {
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  for (const std::string_view arg : args) {
    argv.push_back(arg.data());
    lengths.push_back(arg.size());
  }
  char* text = nullptr;
  const int length =
      redisFormatCommandArgv(&text, static_cast<int>(argv.size()), argv.data(), lengths.data());
  if (length < 0) {
    // Emptied as it is called, and true is returned, so that Send does not call it a second time.
    std::exchange(done, nullptr)(nullptr, "a command could not be put together");
    return true;
  }
  const std::unique_ptr<char, void (*)(char*)> held(text, redisFreeCommand);
  int fd = -1;
  std::uint64_t generation = 0;
  {
    // Queued before it is written: its answer may come before send returns.
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return false;  // broken since it was made: nothing went out
    fd = fd_;
    generation = generation_;
    // sendMutex_ is held from here to the last byte, which keeps the order of owed_ the order on
    // the wire.
    owed_.push_back(std::move(done));
  }
  // send may take part of the command; the loop goes on from where it stopped.
  for (int sent = 0; sent < length;) {
    // MSG_NOSIGNAL turns a SIGPIPE into an ordinary error for this call.
    const ssize_t n = send(fd, text + sent, static_cast<std::size_t>(length - sent), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The reader finds the connection ended and fails what it owes, this
      // command among it, on its own thread.
      std::lock_guard lock(mutex_);
      if (generation == generation_ && fd_ >= 0) shutdown(fd_, SHUT_RDWR);
      // Still true: the callback now belongs to owed_, and part of the command may have reached
      // Redis, so it must not be sent again.
      return true;
    }
    sent += static_cast<int>(n);
  }
  return true;
}

void RedisPipe::Send(const std::vector<std::string_view>& args, Done done) {
  std::string error;
  {
    std::lock_guard lock(sendMutex_);
    // A connection that broke before the command went out is made again.
    for (int attempt = 0; attempt < 2 && ConnectedLocked(error); ++attempt) {
      // True means done has been taken over, whether or not the write went through.
      if (WriteLocked(args, done)) return;
      error = "the link to Redis broke";
    }
  }
  // Called after sendMutex_ is released, so the callback may itself call Send.
  done(nullptr, error);
}

void RedisPipe::Script(const RedisScript& script, const std::vector<std::string_view>& keys,
                       const std::vector<std::string_view>& args, Done done) {
  std::string sha;
  {
    std::lock_guard lock(sendMutex_);
    auto found = shas_.find(&script);
    if (found == shas_.end()) found = shas_.emplace(&script, Sha1Hex(script.text)).first;
    sha = found->second;
  }
  const std::string count = std::to_string(keys.size());
  std::vector<std::string_view> command{"EVALSHA", sha, count};
  command.insert(command.end(), keys.begin(), keys.end());
  command.insert(command.end(), args.begin(), args.end());
  // Kept for Redis that has forgotten the script (it restarted): sent again
  // by its text, which Redis then keeps. Scripts live as long as the program.
  std::vector<std::string> rest(command.begin() + 2, command.end());
  // The caller's views may be gone when the answer comes, so rest owns its strings. It leaves out
  // the first two words: EVALSHA sha 1 k a keeps 1 k a, sent again as EVAL text 1 k a. The second
  // sending goes behind commands sent in the meantime.
  Send(command, [this, text = std::string_view(script.text), rest = std::move(rest),
                 done = std::move(done)](RedisReply reply, const std::string& error) mutable {
    if (!IsNoScript(reply)) return done(std::move(reply), error);
    std::vector<std::string_view> again{"EVAL", text};
    again.insert(again.end(), rest.begin(), rest.end());
    Send(again, std::move(done));
  });
}

void RedisPipe::Break(std::uint64_t generation, const std::string& why) {
  std::deque<Done> owed;
  {
    std::lock_guard lock(mutex_);
    // Does nothing when the connection has already been ended or replaced.
    if (generation != generation_ || fd_ < 0) return;
    shutdown(fd_, SHUT_RDWR);
    // The next sender sees no connection and opens one. The descriptor itself stays open until
    // Read closes it.
    fd_ = -1;
    owed.swap(owed_);
  }
  // An idle connection that ends has cost nobody an answer and is not logged.
  if (!owed.empty() && options_.log) options_.log("redis store: " + why);
  // Called in sending order and without mutex_, which Send would need if a callback sends again.
  for (Done& done : owed) done(nullptr, why);
}

void RedisPipe::Read() {
  char buffer[16384];
  while (true) {
    int fd = -1;
    std::uint64_t generation = 0;
    {
      std::unique_lock lock(mutex_);
      // When stopping with a connection still open, the reader goes through it once more, so that
      // the callbacks it owes are failed by Break.
      changed_.wait(lock, [this] { return stopping_ || fd_ >= 0; });
      if (fd_ < 0) return;
      fd = fd_;
      generation = generation_;
    }
    // A new parser for each connection, so that half a reply from a broken one does not run into
    // the next.
    const std::unique_ptr<redisReader, ReaderFree> parser(redisReaderCreate());
    std::string why = "the link to Redis broke";
    while (true) {
      // What has come is read at once; the wait is for when nothing has.
      ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(options_.timeout.count()));
        if (polled < 0 && errno == EINTR) continue;
        // Silence ends the connection just when answers are due; with nothing owed the reader
        // waits on.
        if (polled == 0) {
          std::lock_guard lock(mutex_);
          if (owed_.empty() || generation != generation_) continue;
          why = "Redis did not answer within " + std::to_string(options_.timeout.count()) + " ms";
          break;
        }
        // Readable or hung up: the next recv tells which.
        if (polled > 0) continue;
      }
      if (n <= 0 ||
          redisReaderFeed(parser.get(), buffer, static_cast<std::size_t>(n)) != REDIS_OK) {
        break;
      }
      bool readable = true;
      // One read may bring several replies or a part of one. A null result means the rest has yet
      // to come, and the parser keeps the part it has.
      while (readable) {
        void* parsed = nullptr;
        if (redisReaderGetReply(parser.get(), &parsed) != REDIS_OK) {
          why = "Redis answered what does not read";
          readable = false;
          break;
        }
        if (parsed == nullptr) break;
        RedisReply reply(static_cast<redisReply*>(parsed));
        Done done;
        {
          std::lock_guard lock(mutex_);
          // With no callback to match it, a reply would put each later answer out of step, so the
          // connection is given up.
          if (owed_.empty() || generation != generation_) {
            why = "Redis answered a command nobody sent";
            readable = false;
            break;
          }
          done = std::move(owed_.front());
          owed_.pop_front();
        }
        // mutex_ is released by now, so the callback may send further commands.
        done(std::move(reply), {});
      }
      if (!readable) break;
    }
    // Comes before sendMutex_ is taken: a failed callback may call Send, which locks it.
    Break(generation, why);
    // No sender writes into it meanwhile: they take the connection under
    // sendMutex_.
    std::lock_guard sending(sendMutex_);
    // The system may give a closed descriptor's number to the next connection, and bytes of an old
    // command would then land there.
    close(fd);
  }
}

}  // namespace vesk::services::redis_store
