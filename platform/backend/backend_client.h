#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/async/task.h"
#include "platform/backend/change_event.h"
#include "platform/backend/database_reference.h"
#include "platform/backend/snapshot.h"
#include "platform/backend/subscription_token.h"
#include "platform/backend/user.h"

namespace vesk::services::backend {
class Service;
}

namespace vesk::backend_client {

// One app instance's connection to the backend: accounts, the database and
// analytics. Operations run on the client's own worker thread, one at a time
// in the order issued, and their tasks end on that thread. Change
// notifications wait until the app calls DeliverNotifications on its main
// thread. Destruction finishes the operations already issued, then joins the
// worker. The service must outlive its clients.
class BackendClient {
 public:
  explicit BackendClient(services::backend::Service& service);
  ~BackendClient();
  BackendClient(const BackendClient&) = delete;
  BackendClient& operator=(const BackendClient&) = delete;

  // Accounts. A successful create or sign-in makes that account the current
  // one. Failure texts come from the service.
  Task<User> CreateUserWithEmailAndPassword(std::string email, std::string password);
  Task<User> SignInWithEmailAndPassword(std::string email, std::string password);
  Task<void> SendPasswordResetEmail(std::string email);
  void SignOut();
  std::optional<User> CurrentUser() const;

  DatabaseReference Root();

  void LogEvent(std::string name);

  // Runs the handlers of the change notifications that arrived since the
  // last call, in write order. A handler unsubscribed meanwhile does not run.
  void DeliverNotifications();

 private:
  std::shared_ptr<detail::ClientCore> core_;
};

}  // namespace vesk::backend_client
