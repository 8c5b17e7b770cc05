/*
 * Holds one client's session, subscriptions and inbox of notices. Jobs go through the worker,
 * which hands them the session token. Notices from the service are pushed into the inbox, and
 * Deliver takes them out and runs the handlers. The session and the subscriptions each have their
 * own mutex, and handlers run with none of the locks here held.
 */
#include "platform/backend/client_core.h"

#include <utility>

namespace vesk::backend_client::detail {

bool ClientCore::Post(std::function<void(const std::string& session)> job) {
  // The token is read when the job starts, not when it is posted, so a job queued behind a sign-in
  // runs with the new session.
  return worker_.Post([this, job = std::move(job)] { job(SessionToken()); });
}

std::string ClientCore::SessionToken() const {
  std::lock_guard lock(sessionMutex_);
  return session_ ? session_->token : std::string();
}

void ClientCore::SetSession(services::backend::Session session) {
  std::optional<services::backend::Session> previous;
  {
    std::lock_guard lock(sessionMutex_);
    previous = std::exchange(session_, std::move(session));
  }
  // Ended after the lock is released: a call back into SessionLost from here would lock
  // sessionMutex_ a second time.
  if (previous) link_->EndSession(previous->token);
}

void ClientCore::SignOut() {
  std::optional<services::backend::Session> previous;
  {
    std::lock_guard lock(sessionMutex_);
    // Leaves session_ empty, so a second sign-out, such as the one in Close, finds nothing to end.
    previous.swap(session_);
  }
  if (previous) link_->EndSession(previous->token);
}

void ClientCore::OnSessionLost(std::function<void(const std::string& reason)> handler) {
  sessionLostHandler_ = std::move(handler);
  // The core owns the link, so a shared pointer in this handler would form a cycle and keep both
  // alive.
  link_->OnSessionLost([core = weak_from_this()](const std::string& reason) {
    if (const auto alive = core.lock()) alive->SessionLost(reason);
  });
}

void ClientCore::SessionLost(const std::string& reason) {
  {
    std::lock_guard lock(sessionMutex_);
    session_.reset();  // nothing to end: the backend has let go of it
  }
  Receive(Notice{Notice::kSessionLost, nullptr, reason});
}

std::optional<User> ClientCore::CurrentUser() const {
  std::lock_guard lock(sessionMutex_);
  if (!session_) return std::nullopt;
  const services::backend::Account& account = session_->account;
  return User{account.uid, account.displayName, account.email};
}

SubscriptionToken ClientCore::Subscribe(const std::string& path, Handler handler) {
  std::uint64_t token = 0;
  {
    std::lock_guard lock(subscriptionsMutex_);
    if (closed_) return {};
    // Tokens start at 1, so none can be mistaken for Notice::kSessionLost, which is 0.
    token = nextToken_++;
    // Entered before the service is called, because a notice may arrive during that call and
    // Deliver drops those whose token it can't find. The service id stays 0 until the call
    // returns.
    subscriptions_.emplace(token, Subscription{0, std::make_shared<Handler>(std::move(handler))});
  }
  // The sink runs until Close has unsubscribed it, so this outlives it. A
  // refused subscription says so once, like any other notification.
  const std::uint64_t serviceId = link_->Subscribe(
      SessionToken(), path,
      [this, token](const std::shared_ptr<const services::backend::Change>& change) {
        Notice notice{token, change, std::nullopt};
        // The job takes its own copy, as the next line moves the notice away.
        if (change->FirstToPrepare()) worker_.Post([notice] { notice.Event(); });
        Receive(std::move(notice));
      },
      [this, token](const std::string& error) { Receive(Notice{token, nullptr, error}); });
  // Id 0 leaves nothing to unsubscribe at the service. The entry stays so that a queued error
  // still finds its handler.
  if (serviceId == 0) return SubscriptionToken{token};
  std::lock_guard lock(subscriptionsMutex_);
  const auto found = subscriptions_.find(token);
  // An Unsubscribe or Close that came first saw service id 0 and told the service nothing, so it
  // falls to this call to do so.
  if (found != subscriptions_.end()) {
    found->second.serviceId = serviceId;
  } else {
    link_->Unsubscribe(serviceId);  // unsubscribed meanwhile
  }
  return SubscriptionToken{token};
}

void ClientCore::Unsubscribe(SubscriptionToken token) {
  std::uint64_t serviceId = 0;
  {
    std::lock_guard lock(subscriptionsMutex_);
    const auto found = subscriptions_.find(token.id);
    if (found == subscriptions_.end()) return;
    serviceId = found->second.serviceId;
    subscriptions_.erase(found);
  }
  if (serviceId != 0) link_->Unsubscribe(serviceId);
}

void ClientCore::Receive(Notice notice) {
  // The notice is stored before mainThread_ is tested, so without an executor it waits for a
  // Deliver called by hand. Of three notices pushed into an empty inbox only the first posts a
  // delivery.
  if (!inbox_.Push(std::move(notice)) || mainThread_ == nullptr) return;
  // One delivery for everything that arrives before it runs; a client gone
  // by then delivers nothing.
  mainThread_->Post([core = weak_from_this()] {
    if (const auto alive = core.lock()) alive->Deliver();
  });
}

std::shared_ptr<const ChangeEvent> ClientCore::Notice::Event() const {
  if (!change) return std::make_shared<const ChangeEvent>(ChangeEvent{error, std::nullopt});
  // The second function points at the value inside the event; the first one has set the snapshot,
  // so it can be dereferenced.
  return change->Derived<ChangeEvent>(
      [](nlohmann::ordered_json value, bool exists) {
        return ChangeEvent{std::nullopt, Snapshot{exists, std::move(value)}};
      },
      [](const ChangeEvent& event) { return &event.snapshot->value; });
}

void ClientCore::Deliver() {
  std::vector<Notice> notices;
  {
    std::lock_guard lock(inbox_.mutex);
    // Swapping frees the inbox before handlers run. A notice that arrives meanwhile finds it empty
    // and posts the next delivery.
    notices.swap(inbox_.notices);
  }
  for (const Notice& notice : notices) {
    if (notice.token == Notice::kSessionLost) {
      if (sessionLostHandler_) sessionLostHandler_(notice.error.value_or(""));
      continue;
    }
    std::shared_ptr<Handler> handler;
    {
      // Looked up for each notice, so a handler that unsubscribes another also stops that one's
      // later notices in this batch.
      std::lock_guard lock(subscriptionsMutex_);
      const auto found = subscriptions_.find(notice.token);
      if (found == subscriptions_.end()) continue;
      // Sharing the handler keeps it alive while it runs, even if it unsubscribes itself.
      handler = found->second.handler;
    }
    (*handler)(*notice.Event());
  }
}

void ClientCore::Close() {
  // Stopped first, since the remaining jobs still use the link and may set a session, which the
  // SignOut at the end then ends.
  worker_.Stop();
  std::unordered_map<std::uint64_t, Subscription> subscriptions;
  {
    std::lock_guard lock(subscriptionsMutex_);
    // Set under the same lock as the swap, so no Subscribe can add an entry after the map was
    // emptied.
    closed_ = true;
    subscriptions.swap(subscriptions_);
  }
  for (const auto& [token, subscription] : subscriptions) {
    if (subscription.serviceId != 0) link_->Unsubscribe(subscription.serviceId);
  }
  SignOut();
}

}  // namespace vesk::backend_client::detail
