#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/remote_session.h"

namespace vesk::server {

// The sessions of remote devices by resume token. A token is 128 random
// bits, valid for tokenLifetime after it was handed out; resuming hands out
// a new one and voids the old, and the connection that held the session
// loses it. A session nobody holds lives on until its token expires, so a
// device can come back to it. Thread-safe; ended runs for every session that
// ends (not under the registry's lock), to end its account's session and
// its video participant.
class SessionRegistry {
 public:
  using Clock = std::chrono::system_clock;
  struct Options {
    std::chrono::seconds tokenLifetime = std::chrono::hours(24);
    std::size_t perAccount = 16;
    std::size_t answersKept = 256;
    // None: the system clock.
    std::function<Clock::time_point()> now;
    std::function<void(const RemoteSession&)> ended;
  };

  explicit SessionRegistry(Options options);

  // From now on the tokens it hands out are also kept where a restarted
  // server finds them: the service's resume tokens, on disk. Until then (and
  // in tests) they live in memory only. The service must outlive it.
  void KeepTokensIn(services::backend::Service& service) { durable_ = &service; }

  struct Opened {
    std::shared_ptr<RemoteSession> session;
    std::string token;
  };
  // A new session for an account just signed in, held by holder. An
  // account already at its limit loses its oldest session.
  Opened Open(services::backend::Session backend, std::weak_ptr<SessionHolder> holder);
  // The session of a live token, now held by holder under a fresh token;
  // none for an unknown or expired token (a token from before a restart is
  // the service's to resume: see KeepTokensIn).
  std::optional<Opened> Resume(std::string_view token, std::weak_ptr<SessionHolder> holder);
  void End(const RemoteSession& session);
  // holder's connection is gone: the session waits for a resume. Whether
  // holder still held it.
  bool Release(const RemoteSession& session, const SessionHolder* holder);
  // Ends the sessions nobody holds whose token has expired.
  void Sweep();

  std::size_t Count() const;

 private:
  struct Entry {
    std::shared_ptr<RemoteSession> session;
    std::string token;
    Clock::time_point expires;
    std::weak_ptr<SessionHolder> holder;
  };
  Clock::time_point Now() const { return options_.now ? options_.now() : Clock::now(); }
  // Under mutex_: forgets the session and gives what must be told of it.
  struct Gone {
    std::shared_ptr<RemoteSession> session;
    std::weak_ptr<SessionHolder> holder;
  };
  Gone RemoveLocked(std::uint64_t id);
  // A fresh token for a session of backend, kept durable when it can be.
  std::string NewToken(const services::backend::Session& backend) const;
  void ForgetToken(const std::string& token) const;
  void Tell(const std::vector<Gone>& gone);

  const Options options_;
  services::backend::Service* durable_ = nullptr;
  mutable std::mutex mutex_;
  std::unordered_map<std::uint64_t, Entry> byId_;
  std::unordered_map<std::string, std::uint64_t> idByToken_;
  std::unordered_map<std::string, std::vector<std::uint64_t>> idsByAccount_;  // oldest first
  std::uint64_t lastId_ = 0;
};

}  // namespace vesk::server
