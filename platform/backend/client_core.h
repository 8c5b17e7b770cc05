#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "async/executor.h"
#include "async/task.h"
#include "platform/backend/change_event.h"
#include "platform/backend/fifo_worker.h"
#include "platform/backend/subscription_token.h"
#include "platform/backend/user.h"
#include "platform/backend/service_link.h"

namespace vesk::backend_client::detail {

// The state of one BackendClient, shared with its DatabaseReferences so that
// a reference kept past the client fails cleanly instead of dangling.
class ClientCore : public std::enable_shared_from_this<ClientCore> {
 public:
  ClientCore(std::shared_ptr<ServiceLink> link, Executor* mainThread)
      : link_(std::move(link)), mainThread_(mainThread) {}

  ServiceLink& Link() { return *link_; }

  // Runs job on the worker with the session token current at that moment;
  // false when the client has been closed.
  bool Post(std::function<void(const std::string& session)> job);

  // Ends a client task with the outcome of a service task.
  template <class T>
  static void Forward(const Task<T>& from, const Promise<T>& to);

  void SetSession(services::backend::Session session);
  void SignOut();
  // handler runs on the main thread (in Deliver, after the notifications
  // that came before) when the backend has ended the session by itself; the
  // client is signed out by then.
  void OnSessionLost(std::function<void(const std::string& reason)> handler);
  std::optional<User> CurrentUser() const;

  SubscriptionToken Subscribe(const std::string& path,
                              std::function<void(const ChangeEvent&)> handler);
  void Unsubscribe(SubscriptionToken token);
  void Deliver();
  bool WaitUntilIdle() { return worker_.WaitUntilIdle(); }
  void HoldOperations(bool held) { worker_.Hold(held); }
  bool RunHeldOperations() { return worker_.RunHeld(); }

  // Finishes the jobs already posted, then drops every subscription and
  // the session.
  void Close();

 private:
  using Handler = std::function<void(const ChangeEvent&)>;
  // One notification of one subscription: a change, or a refusal. The
  // event of a change is shared by all subscribers of its path; it is made
  // ahead of time on the worker of the first of them, so that devices
  // delivering on one thread do not pay for it there, or by Deliver when no
  // worker got to it first.
  struct Notice {
    std::uint64_t token;  // kSessionLost: the session ended, error says why
    std::shared_ptr<const services::backend::Change> change;
    std::optional<std::string> error;
    static constexpr std::uint64_t kSessionLost = 0;

    std::shared_ptr<const ChangeEvent> Event() const;
  };
  // Filled by the service's sinks on writing threads, emptied by Deliver.
  struct Inbox {
    std::mutex mutex;
    std::vector<Notice> notices;
    // True when the inbox was empty: a delivery is to be posted.
    bool Push(Notice notice) {
      std::lock_guard lock(mutex);
      notices.push_back(std::move(notice));
      return notices.size() == 1;
    }
  };
  struct Subscription {
    std::uint64_t serviceId;
    std::shared_ptr<Handler> handler;
  };

  std::string SessionToken() const;
  void Receive(Notice notice);
  void SessionLost(const std::string& reason);

  std::shared_ptr<ServiceLink> link_;
  Executor* mainThread_;
  FifoWorker worker_;

  mutable std::mutex sessionMutex_;
  std::optional<services::backend::Session> session_;
  std::function<void(const std::string&)> sessionLostHandler_;  // main thread only

  std::mutex subscriptionsMutex_;
  std::unordered_map<std::uint64_t, Subscription> subscriptions_;
  std::uint64_t nextToken_ = 1;
  bool closed_ = false;
  Inbox inbox_;
};

template <class T>
void ClientCore::Forward(const Task<T>& from, const Promise<T>& to) {
  from.OnDone([to](const Task<T>& done) {
    if (done.Failed()) {
      to.SetFailure(done.Error());
    } else if constexpr (std::is_void_v<T>) {
      to.SetValue();
    } else {
      to.SetValue(done.Value());
    }
  });
}

}  // namespace vesk::backend_client::detail
