/*
 * Gives the app its calls for accounts, the database and analytics, and passes them to a shared
 * ClientCore. Account operations are posted to the core's worker and answer through a promise,
 * whose task the caller gets at once. Session changes, notifications and holding go straight to
 * the core.
 */
#include "platform/backend/backend_client.h"

#include <utility>

#include "platform/backend/client_core.h"

namespace vesk::backend_client {

namespace {

constexpr const char* kClosed = "The backend client has been closed.";

}  // namespace

BackendClient::BackendClient(Endpoint endpoint, Executor* mainThread)
    : core_(std::make_shared<detail::ClientCore>(detail::MakeServiceLink(endpoint), mainThread)) {}

BackendClient::~BackendClient() {
  // Database references may still share the core after this, so releasing the pointer would not be
  // enough to stop the worker and end the session.
  core_->Close();
}

namespace {

// Runs an account operation on the worker; on success its session becomes
// the client's before the task ends, so the task's handlers see the account.
template <class Operation>
Task<User> SignInWith(const std::shared_ptr<detail::ClientCore>& core, Operation operation) {
  Promise<User> done;
  // The job takes a plain pointer, since a shared one queued in the core's own worker would make
  // the core own itself. Close finishes posted jobs first.
  const bool posted = core->Post([core = core.get(), done, operation](const std::string&) {
    const Task<services::backend::Session> session = operation(core->Link());
    session.OnDone([core, done](const Task<services::backend::Session>& ended) {
      if (ended.Failed()) {
        done.SetFailure(ended.Error());
        return;
      }
      core->SetSession(ended.Value());
      const services::backend::Account& account = ended.Value().account;
      // Only the account's uid, name and email go out; the session token stays in the core.
      done.SetValue(User{account.uid, account.displayName, account.email});
    });
  });
  // A refused job never runs, so the promise must be failed here or the task would never end.
  if (!posted) done.SetFailure(Failure{kClosed});
  return done.GetTask();
}

}  // namespace

Task<User> BackendClient::CreateUserWithEmailAndPassword(std::string email, std::string password) {
  return SignInWith(core_, [email = std::move(email),
                            password = std::move(password)](detail::ServiceLink& service) {
    return service.CreateAccount(email, password);
  });
}

Task<User> BackendClient::SignInWithEmailAndPassword(std::string email, std::string password) {
  return SignInWith(
      core_, [email = std::move(email), password = std::move(password)](
                 detail::ServiceLink& service) { return service.SignIn(email, password); });
}

Task<void> BackendClient::SendPasswordResetEmail(std::string email) {
  Promise<void> done;
  detail::ClientCore* core = core_.get();
  // The session token is ignored: a reset needs only the email, so it also works signed out.
  const bool posted = core_->Post([core, done, email = std::move(email)](const std::string&) {
    detail::ClientCore::Forward(core->Link().SendPasswordReset(email), done);
  });
  if (!posted) done.SetFailure(Failure{kClosed});
  return done.GetTask();
}

void BackendClient::SignOut() {
  // Takes effect at once on the calling thread, without queueing behind earlier operations. Jobs
  // still waiting read the token when they start, so they see the session gone unless a sign-in
  // comes first.
  core_->SignOut();
}

std::optional<User> BackendClient::CurrentUser() const {
  return core_->CurrentUser();
}

void BackendClient::OnSessionLost(std::function<void(const std::string& reason)> handler) {
  core_->OnSessionLost(std::move(handler));
}

DatabaseReference BackendClient::Root() {
  return DatabaseReference(core_, "");
}

void BackendClient::LogEvent(std::string name) {
  detail::ClientCore* core = core_.get();
  // No task reports the outcome, and an event logged after closing is dropped. The session is the
  // one current when the job runs, not when the event was logged.
  core_->Post([core, name = std::move(name)](const std::string& session) {
    core->Link().LogEvent(session, name);
  });
}

void BackendClient::DeliverNotifications() {
  // Can also be called when an executor is set; a delivery already posted then handles only what
  // arrived since.
  core_->Deliver();
}

bool BackendClient::WaitUntilIdle() {
  return core_->WaitUntilIdle();
}

void BackendClient::HoldOperations(bool held) {
  core_->HoldOperations(held);
}

bool BackendClient::RunHeldOperations() {
  return core_->RunHeldOperations();
}

}  // namespace vesk::backend_client
