/*
 * Keeps the signed-in sessions and the resume tokens by which a device gets its session back on a
 * new connection. Three maps, changed together under mutex_, find a session by id, by token and by
 * account. Open adds an entry, Resume swaps its token and holder, Release leaves it without a
 * holder, and RemoveLocked takes it out of all three maps. Methods that remove sessions collect
 * them under the lock and pass them to Tell after releasing it, so that the callbacks may call the
 * registry again.
 */
#include "server/session_registry.h"

#include <algorithm>
#include <utility>

#include "services/backend/random_tokens.h"

namespace vesk::server {

namespace {

constexpr std::size_t kTokenBytes = 16;  // 128 bits

}  // namespace

SessionRegistry::SessionRegistry(Options options) : options_(std::move(options)) {}

std::string SessionRegistry::NewToken(const services::backend::Session& backend) const {
  if (durable_) {
    // An empty token from the service means it issued none; a random one then takes its place.
    std::string token = durable_->IssueResumeToken(backend.token, options_.tokenLifetime);
    if (!token.empty()) return token;
  }
  return services::backend::RandomUrlSafeText(kTokenBytes);
}

void SessionRegistry::ForgetToken(const std::string& token) const {
  if (durable_) durable_->DropResumeToken(token);
}

SessionRegistry::Opened SessionRegistry::Open(services::backend::Session backend,
                                              std::weak_ptr<SessionHolder> holder) {
  std::vector<Gone> gone;
  Opened opened;
  {
    std::lock_guard lock(mutex_);
    // Copied before backend is moved into the session below.
    const std::string uid = backend.account.uid;
    const std::uint64_t id = ++lastId_;
    opened.session = std::make_shared<RemoteSession>(id, std::move(backend), options_.answersKept);
    opened.token = NewToken(opened.session->backend);
    idByToken_[opened.token] = id;
    byId_.emplace(
        id, Entry{opened.session, opened.token, Now() + options_.tokenLifetime, std::move(holder)});
    // Ids are appended, so the front is the oldest: with a limit of 16, opening a 17th session
    // removes the first. The new session is already in the maps by then.
    std::vector<std::uint64_t>& ofAccount = idsByAccount_[uid];
    ofAccount.push_back(id);
    while (ofAccount.size() > options_.perAccount) gone.push_back(RemoveLocked(ofAccount.front()));
  }
  Tell(gone);
  return opened;
}

std::optional<SessionRegistry::Opened> SessionRegistry::Resume(
    std::string_view token, std::weak_ptr<SessionHolder> holder) {
  std::shared_ptr<SessionHolder> previous;
  Opened opened;
  {
    std::lock_guard lock(mutex_);
    const auto found = idByToken_.find(std::string(token));
    if (found == idByToken_.end()) return std::nullopt;
    Entry& entry = byId_.at(found->second);
    // The moment of expiry itself is too late. The entry is left for Sweep, as a connection may
    // still hold the session.
    if (Now() >= entry.expires) return std::nullopt;
    // A token works once. Resuming 23 hours into a 24-hour lifetime hands out a new token good for
    // another 24 hours, and the old one is no longer found.
    idByToken_.erase(found);
    ForgetToken(entry.token);
    entry.token = NewToken(entry.session->backend);
    entry.expires = Now() + options_.tokenLifetime;
    idByToken_[entry.token] = entry.session->id;
    previous = entry.holder.lock();
    if (previous == holder.lock()) previous.reset();  // resumed where it is held
    entry.holder = std::move(holder);
    opened = Opened{entry.session, entry.token};
  }
  if (previous) previous->SessionEnded(opened.session->id);
  return opened;
}

void SessionRegistry::End(const RemoteSession& session) {
  Gone gone;
  {
    std::lock_guard lock(mutex_);
    gone = RemoveLocked(session.id);
  }
  Tell({gone});
}

bool SessionRegistry::Release(const RemoteSession& session, const SessionHolder* holder) {
  std::lock_guard lock(mutex_);
  const auto found = byId_.find(session.id);
  if (found == byId_.end()) return false;
  // A connection whose session was resumed elsewhere is no longer its holder, so its late release
  // must not detach the new one.
  if (found->second.holder.lock().get() != holder) return false;
  found->second.holder.reset();
  return true;
}

void SessionRegistry::Sweep() {
  std::vector<Gone> gone;
  {
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Now();
    std::vector<std::uint64_t> expired;
    for (const auto& [id, entry] : byId_) {
      // An expired token does not end a session in use: the holder must be gone too, whether
      // released or destroyed.
      if (now >= entry.expires && entry.holder.expired()) expired.push_back(id);
    }
    // Removed in a second pass, since RemoveLocked erases from byId_, the map walked above.
    for (std::uint64_t id : expired) gone.push_back(RemoveLocked(id));
  }
  Tell(gone);
}

std::size_t SessionRegistry::Count() const {
  std::lock_guard lock(mutex_);
  return byId_.size();
}

SessionRegistry::Gone SessionRegistry::RemoveLocked(std::uint64_t id) {
  const auto found = byId_.find(id);
  if (found == byId_.end()) return {};
  // This copy keeps the session alive, so the uid reference taken from it stays valid through the
  // erasures.
  Gone gone{found->second.session, found->second.holder};
  idByToken_.erase(found->second.token);
  ForgetToken(found->second.token);
  const std::string& uid = gone.session->backend.account.uid;
  std::vector<std::uint64_t>& ofAccount = idsByAccount_[uid];
  std::erase(ofAccount, id);
  if (ofAccount.empty()) idsByAccount_.erase(uid);
  byId_.erase(found);
  return gone;
}

void SessionRegistry::Tell(const std::vector<Gone>& gone) {
  for (const Gone& one : gone) {
    // RemoveLocked returns an empty Gone for an id it does not find, so ending a session twice
    // reports it once.
    if (!one.session) continue;
    if (options_.ended) options_.ended(*one.session);
    if (const auto held = one.holder.lock()) held->SessionEnded(one.session->id);
  }
}

}  // namespace vesk::server
