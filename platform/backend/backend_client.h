#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "async/executor.h"
#include "async/task.h"
#include "platform/backend/change_event.h"
#include "platform/backend/database_reference.h"
#include "platform/backend/endpoint.h"
#include "platform/backend/snapshot.h"
#include "platform/backend/subscription_token.h"
#include "platform/backend/user.h"

namespace vesk::backend_client {

// One app instance's connection to the backend: accounts, the database and
// analytics. Operations run on the client's own worker thread, one at a time
// in the order issued, and their tasks end on that thread. Change
// notifications wait for the app's main thread: given a main-thread executor,
// the client posts their delivery to it as they arrive; without one they wait
// until somebody calls DeliverNotifications. Destruction finishes the
// operations already issued, then joins the worker. The service must outlive
// its clients, and the executor must outlive what was posted to it.
class BackendClient {
 public:
  explicit BackendClient(Endpoint endpoint, Executor* mainThread = nullptr);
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
  // handler runs where notifications are delivered, once the backend has
  // ended the current session by itself (a server that could not resume it
  // after a reconnection), with the backend's reason; the client is signed
  // out by then. Set from the thread that delivers.
  void OnSessionLost(std::function<void(const std::string& reason)> handler);

  DatabaseReference Root();

  void LogEvent(std::string name);

  // Runs the handlers of the change notifications that arrived since the
  // last call, in write order. A handler unsubscribed meanwhile does not run.
  void DeliverNotifications();

  // Blocks until every operation issued so far has ended and its task's
  // handlers have run; true when there was nothing to wait for. Not while
  // held with operations waiting.
  bool WaitUntilIdle();
  // While held, operations issued wait; they start once released, or run on
  // the host's own thread when it asks (RunHeldOperations). A host that
  // steps several devices in turn holds every client and runs what each
  // device's frame issued before the next device's frame, so every frame
  // sees the same completions and notifications from run to run, with no
  // thread to wait for.
  void HoldOperations(bool held);
  // While held: runs the operations issued so far (and those they issue) on
  // the calling thread, in order; true when it ran any.
  bool RunHeldOperations();

 private:
  std::shared_ptr<detail::ClientCore> core_;
};

}  // namespace vesk::backend_client
