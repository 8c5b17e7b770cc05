/*
 * Carries the backend operations over a server connection as JSON requests and turns the answers
 * into tasks. For each subscription it keeps a copy of the subtree: the subscribe answer fills it,
 * numbered pushes update it, and the sink receives the whole subtree after each change. When the
 * connection reopens, the session is resumed and answered subscriptions are sent again before
 * ordinary traffic is let through. Requests and callbacks meet on different threads, so the
 * session and subscription state is guarded by mutex_.
 */
#include "platform/backend/remote_link.h"

#include <utility>
#include <vector>

#include "platform/net/server_connection.h"
#include "services/backend/stored_form.h"

namespace vesk::backend_client::detail {

namespace {

using Json = nlohmann::ordered_json;

std::string ErrorOf(const Json& answer) {
  const auto error = answer.find("error");
  if (error != answer.end() && error->is_string()) return error->get<std::string>();
  return "The server gave no reason.";
}

// An answer without "ok" counts as a failure.
bool Succeeded(const Json& answer) {
  return answer.value("ok", false);
}

// A missing or non-string field reads as empty; for the token, that means there is no session to
// resume.
std::string Text(const Json& answer, const char* key) {
  const auto found = answer.find(key);
  return found != answer.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The subtree at path of tree, as the embedded service hands it on.
std::optional<Json> ClientForm(const services::backend::JsonTree& tree,
                               const services::backend::TreePath& path) {
  const Json* stored = tree.Find(path);
  // Nothing stored stays distinct from a stored value, so comparisons and sinks can tell the two
  // apart.
  if (stored == nullptr) return std::nullopt;
  return services::backend::ToClient(*stored);
}

services::backend::TreePath PathOf(const std::string& text) {
  std::string error;
  std::optional<services::backend::TreePath> path = services::backend::ParsePath(text, error);
  return path ? std::move(*path) : services::backend::TreePath{};
}

}  // namespace

// Attach needs weak_from_this, which works only once a shared_ptr owns the link, so it cannot run
// in the constructor.
std::shared_ptr<RemoteLink> RemoteLink::Make(std::shared_ptr<net::ServerConnection> connection) {
  std::shared_ptr<RemoteLink> link(new RemoteLink(std::move(connection)));
  link->Attach();
  return link;
}

// The callbacks hold the link weakly: the link owns the connection, so a strong reference back
// would keep both alive. If the link is gone, the hook must still call Ready, just as OnReopened
// does on each of its paths.
void RemoteLink::Attach() {
  const std::weak_ptr<RemoteLink> weak = weak_from_this();
  connection_->AddPushListener([weak](const Json& message) {
    if (const auto link = weak.lock()) link->OnPush(message);
  });
  connection_->SetOpeningHook([weak, connection = connection_.get()] {
    if (const auto link = weak.lock()) {
      link->OnReopened();
    } else {
      connection->Ready();
    }
  });
}

// On success the server's token stays in token_ and the caller gets a local name instead: "session
// 1" for the first sign-in, "session 2" for the next. A failed sign-in leaves the current token
// and name as they were. The promise is completed after the lock is released, so a continuation
// may call the link again.
Task<ServiceLink::Session> RemoteLink::SignInWith(Json request) {
  Promise<Session> done;
  const std::weak_ptr<RemoteLink> weak = weak_from_this();
  connection_->Request(std::move(request), [done, weak](const Json& answer) {
    if (!Succeeded(answer)) {
      done.SetFailure(Failure{ErrorOf(answer)});
      return;
    }
    Session session{{Text(answer, "uid"), Text(answer, "email"), Text(answer, "displayName")}, {}};
    if (const auto link = weak.lock()) {
      std::lock_guard lock(link->mutex_);
      link->token_ = Text(answer, "token");
      // The client holds a name of the session, not its token, which
      // changes at each resumption and stays here.
      session.token = "session " + std::to_string(++link->sessions_);
      link->handle_ = session.token;
    }
    done.SetValue(std::move(session));
  });
  return done.GetTask();
}

Task<void> RemoteLink::Ask(Json request) {
  Promise<void> done;
  connection_->Request(std::move(request), [done](const Json& answer) {
    if (Succeeded(answer)) {
      done.SetValue();
    } else {
      done.SetFailure(Failure{ErrorOf(answer)});
    }
  });
  return done.GetTask();
}

Task<ServiceLink::Session> RemoteLink::CreateAccount(const std::string& email,
                                                     const std::string& password) {
  return SignInWith({{"op", "createAccount"}, {"email", email}, {"password", password}});
}

Task<ServiceLink::Session> RemoteLink::SignIn(const std::string& email,
                                              const std::string& password) {
  return SignInWith({{"op", "signIn"}, {"email", email}, {"password", password}});
}

void RemoteLink::EndSession(const std::string& session) {
  {
    std::lock_guard lock(mutex_);
    // A later sign-in on this connection has already ended the earlier
    // session on the server; only the current one is ended here.
    if (session.empty() || session != handle_) return;
    // With the token cleared, a later reopening has nothing to resume and goes straight to Ready.
    handle_.clear();
    token_.clear();
  }
  connection_->Request({{"op", "endSession"}}, [](const Json&) {});
}

Task<void> RemoteLink::SendPasswordReset(const std::string& email) {
  return Ask({{"op", "sendPasswordReset"}, {"email", email}});
}

// The session name is not sent, since the server ties the session to the connection. A successful
// answer without an existing value gives a null pointer, which callers must tell apart from a
// failure.
Task<ServiceLink::JsonValue> RemoteLink::Read(const std::string&, const std::string& path) {
  Promise<JsonValue> done;
  connection_->Request({{"op", "read"}, {"path", path}}, [done](const Json& answer) {
    if (!Succeeded(answer)) {
      done.SetFailure(Failure{ErrorOf(answer)});
      return;
    }
    const auto value = answer.find("value");
    if (!answer.value("exists", false) || value == answer.end()) {
      done.SetValue(nullptr);
      return;
    }
    done.SetValue(std::make_shared<const Json>(*value));
  });
  return done.GetTask();
}

Task<void> RemoteLink::Write(const std::string&, const std::string& path, Json value) {
  return Ask({{"op", "write"}, {"path", path}, {"value", std::move(value)}});
}

Task<void> RemoteLink::WriteJson(const std::string&, const std::string& path,
                                 const std::string& json) {
  return Ask({{"op", "writeJson"}, {"path", path}, {"json", json}});
}

void RemoteLink::LogEvent(const std::string&, const std::string& name) {
  connection_->Request({{"op", "logEvent"}, {"name", name}}, [](const Json&) {});
}

std::uint64_t RemoteLink::Subscribe(const std::string&, const std::string& path, ChangeSink sink,
                                    Refusal refused) {
  auto subscription = std::make_shared<Subscription>();
  subscription->path = PathOf(path);
  subscription->sink = std::move(sink);
  subscription->refused = std::move(refused);
  std::uint64_t id = 0;
  {
    // The entry must be recorded before the request goes out, because the answer looks it up by
    // id. Ids start at 1, so the caller never gets 0 here; a refusal comes later through the
    // callback.
    std::lock_guard lock(mutex_);
    id = nextId_++;
    subscriptions_.emplace(id, std::move(subscription));
  }
  Send(id, false, false);
  return id;
}

// Sends the subscribe request and, on its answer, ties the server's id to the local one and
// replaces the kept subtree. first sends it through RequestFirst, as OnReopened needs before it
// calls Ready. The lock is taken only to copy the path and is released before the request.
void RemoteLink::Send(std::uint64_t id, bool first, bool fresh) {
  std::string path;
  {
    std::lock_guard lock(mutex_);
    const auto found = subscriptions_.find(id);
    if (found == subscriptions_.end()) return;
    path = services::backend::JoinPath(found->second->path);
  }
  Json request{{"op", "subscribe"}, {"path", path}};
  const std::weak_ptr<RemoteLink> weak = weak_from_this();
  auto answered = [weak, id, fresh](const Json& answer) {
    const auto link = weak.lock();
    if (!link) return;
    // Held to the end of the handler, so refused and the sink run under mutex_. They must not call
    // back into this link on the same thread, as the mutex is not recursive.
    std::unique_lock lock(link->mutex_);
    const auto found = link->subscriptions_.find(id);
    if (found == link->subscriptions_.end()) {
      // Unsubscribed while the request was on its way.
      const auto serverId = answer.value("sub", std::uint64_t{0});
      lock.unlock();
      if (serverId != 0) link->connection_->Request({{"op", "unsubscribe"}, {"sub", serverId}}, [](const Json&) {});
      return;
    }
    Subscription& subscription = *found->second;
    if (!Succeeded(answer)) {
      if (fresh) return;  // the session is gone; the client learns it elsewhere
      // Under the lock, so a client unsubscribing as it closes waits for it.
      if (subscription.refused) subscription.refused(ErrorOf(answer));
      link->subscriptions_.erase(found);
      return;
    }
    if (subscription.serverId != 0) link->byServerId_.erase(subscription.serverId);
    subscription.serverId = answer.value("sub", std::uint64_t{0});
    // Numbering starts over with each server subscription: the next push must carry 1.
    subscription.seq = 0;
    subscription.answered = true;
    link->byServerId_[subscription.serverId] = id;
    const auto value = answer.find("value");
    Json stored = value != answer.end() ? *value : Json();
    // The old form is taken before Set overwrites it. On a fresh answer, a kept {"a":1} against a
    // new {"a":2} gives one notification, and an equal value gives none. A first answer only fills
    // the tree, since the sink reports later writes and not the starting value.
    const std::optional<Json> before = ClientForm(subscription.tree, subscription.path);
    subscription.tree.Set(subscription.path, std::move(stored));
    // What changed while the connection was down arrives as one notification.
    if (fresh && before != ClientForm(subscription.tree, subscription.path)) {
      link->Deliver(subscription);
    }
  };
  if (first) {
    connection_->RequestFirst(std::move(request), std::move(answered));
  } else {
    connection_->Request(std::move(request), std::move(answered));
  }
}

// Sinks run under mutex_ and only for recorded entries, so this waits for a running sink, and none
// starts for this id afterwards. A serverId of 0 means that no server subscription is known yet;
// if an answer is still to come, its handler finds the entry gone and unsubscribes then.
void RemoteLink::Unsubscribe(std::uint64_t id) {
  std::uint64_t serverId = 0;
  {
    std::lock_guard lock(mutex_);
    const auto found = subscriptions_.find(id);
    if (found == subscriptions_.end()) return;
    serverId = found->second->serverId;
    byServerId_.erase(serverId);
    subscriptions_.erase(found);
  }
  if (serverId != 0) {
    connection_->Request({{"op", "unsubscribe"}, {"sub", serverId}}, [](const Json&) {});
  }
}

void RemoteLink::OnPush(const Json& message) {
  const auto sub = message.find("sub");
  if (sub == message.end() || !sub->is_number_unsigned()) return;
  std::unique_lock lock(mutex_);
  const auto local = byServerId_.find(sub->get<std::uint64_t>());
  if (local == byServerId_.end()) return;
  // Copied out because erasing local below invalidates the iterator, while Send still needs the
  // id.
  const std::uint64_t id = local->second;
  Subscription& subscription = *subscriptions_.at(id);
  const std::uint64_t seq = message.value("seq", std::uint64_t{0});
  // With 4 as the last number seen, only 5 is applied; 6 shows a gap, and a repeated 4 also leads
  // to a new subscription.
  if (seq != subscription.seq + 1) {
    // A change went missing: start again from a fresh subtree, and let the
    // server drop the subscription that lost it.
    const std::uint64_t stale = subscription.serverId;
    byServerId_.erase(local);
    // Later pushes under the stale id no longer find an entry and are dropped, and an Unsubscribe
    // in the meantime does not send the stale id a second time.
    subscription.serverId = 0;
    // Send locks mutex_ itself, so it must be free by then.
    lock.unlock();
    connection_->Request({{"op", "unsubscribe"}, {"sub", stale}}, [](const Json&) {});
    Send(id, false, true);
    return;
  }
  subscription.seq = seq;
  // The message's path is relative to the subscription: for "gameRooms/1", a push for
  // "Players/abc" sets "gameRooms/1/Players/abc". The tree is addressed from the root.
  services::backend::TreePath path = subscription.path;
  for (std::string& key : PathOf(message.value("path", std::string()))) path.push_back(std::move(key));
  const auto value = message.find("value");
  subscription.tree.Set(path, value != message.end() ? *value : Json());
  Deliver(subscription);
}

// The caller must hold mutex_. The sink gets the whole subtree in client form, or an empty
// optional when nothing is stored there.
void RemoteLink::Deliver(Subscription& subscription) {
  subscription.sink(services::backend::Change::Owning(ClientForm(subscription.tree, subscription.path)));
}

void RemoteLink::OnSessionLost(SessionLost lost) {
  std::lock_guard lock(mutex_);
  sessionLost_ = std::move(lost);
}

// Forgets the server ids of the broken connection, then sends the resume request, the
// resubscriptions and Ready, in that order. The resubscriptions do not wait for the resume answer;
// they rely on being sent after it.
void RemoteLink::OnReopened() {
  std::string token;
  std::vector<std::uint64_t> ids;
  {
    std::lock_guard lock(mutex_);
    token = token_;
    for (auto& [id, subscription] : subscriptions_) {
      if (!subscription->answered) continue;
      if (subscription->serverId != 0) byServerId_.erase(subscription->serverId);
      subscription->serverId = 0;
      ids.push_back(id);
    }
  }
  if (token.empty()) {
    connection_->Ready();
    return;
  }
  const std::weak_ptr<RemoteLink> weak = weak_from_this();
  connection_->RequestFirst({{"op", "resume"}, {"token", token}}, [weak](const Json& answer) {
    const auto link = weak.lock();
    if (!link) return;
    SessionLost lost;
    {
      std::lock_guard lock(link->mutex_);
      if (Succeeded(answer)) {
        // Each resumption brings a new token, and the next reopening has to present that one.
        link->token_ = Text(answer, "token");
        return;
      }
      // A break before the answer: the next opening asks again.
      if (answer.value("local", false)) return;
      link->token_.clear();
      // Copied under the lock but called after it is released, so the callback may use this link.
      lost = link->sessionLost_;
    }
    if (lost) lost(Text(answer, "error"));
  });
  for (const std::uint64_t id : ids) Send(id, true, true);
  connection_->Ready();
}

}  // namespace vesk::backend_client::detail
