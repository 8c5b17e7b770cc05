#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "async/task.h"
#include "services/backend/change.h"
#include "services/backend/database_file.h"
#include "services/backend/service_settings.h"

namespace vesk::services::backend {

struct Account {
  std::string uid;
  std::string email;
  std::string displayName;
};

// A signed-in account and the token every database operation carries.
struct Session {
  Account account;
  std::string token;
};

// Either the id of a new subscription or why it was refused (id 0). value:
// the subtree at the path in stored form when the subscription was made
// (null when nothing is stored there), taken under the lock that orders the
// notifications, so the first one that follows is the first change to it.
struct SubscribeResult {
  std::uint64_t id = 0;
  std::string error;
  JsonValue value;
};

class ServiceCore;

// The backend of every app instance of a process: accounts, the JSON tree
// with change notifications, access rules, analytics, persistence. All
// members are thread-safe. Operations end on the calling thread, except while
// the service is silent (see SetSilent).
//
// Writes are checked before anything changes: paths and keys, text (valid
// UTF-8), depth and sizes (ServiceSettings::limits), the rules. A refused
// write fails with a message naming what it broke and changes nothing.
//
// Durability: accounts and password reset tokens are on disk when their
// operation ends. Tree writes take effect in memory at once and reach the
// SQLite file (WAL) shortly after, in batched transactions on a persister
// thread (changed top-level records, at most persistDelay apart), together
// with analytics events; destruction writes what is left. So a write's
// success promises: the value was valid and allowed, every subscriber has
// it, and it is on its way to the file of a database that was taking
// writes. A crash of the process may lose the last few milliseconds of
// writes and events, never an account. A batch the database refuses is
// neither dropped nor reported as stored: it is logged and kept to be
// written again, and every write fails from then until it has been
// written. A database that cannot be used at start (StorageProblem) fails
// every operation.
class Service {
 public:
  explicit Service(ServiceSettings settings);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Accounts. Creating an account also signs it in.
  Task<Session> CreateAccount(std::string_view email, std::string_view password);
  Task<Session> SignIn(std::string_view email, std::string_view password);
  void EndSession(std::string_view token);
  // Writes a mail with a one-time token to the outbox.
  Task<void> SendPasswordReset(std::string_view email);
  // Sets a new password with a token from a reset mail; consumes the token.
  Task<void> ResetPassword(std::string_view token, std::string_view newPassword);

  // A token that opens a new session of a live session's account later,
  // without the password, also after a restart (a device coming back to a
  // server): kept as a hash on disk until it is used, dropped or its
  // lifetime is over. Empty for a session that has ended, or when it could
  // not be stored.
  std::string IssueResumeToken(std::string_view session, std::chrono::seconds lifetime);
  // A new session for the account of a resume token, which is used up.
  Task<Session> ResumeSession(std::string_view resumeToken);
  void DropResumeToken(std::string_view resumeToken);
  // Where a live session's requests come from (the address of a server's
  // client), for rules that hold back an address as well as an account.
  void SetSessionOrigin(std::string_view session, std::string origin);

  // The database. Paths are "/"-separated; session is a Session::token.
  Task<JsonValue> Read(std::string_view session, std::string_view path);
  // Replaces the subtree at path with value (null removes it).
  Task<void> Write(std::string_view session, std::string_view path, nlohmann::ordered_json value);
  // The same with the value as JSON text, refused when it is not JSON.
  Task<void> WriteJson(std::string_view session, std::string_view path, std::string_view json);
  Task<void> Remove(std::string_view session, std::string_view path);

  // sink runs once per later write at, above or below path, with the subtree
  // at path right after that write, in write order, on the writing thread
  // and while the tree is locked: it must only hand the change on. With
  // ServiceSettings::notifyOnceStored it runs once the write is in the
  // database file instead, on the persister's thread, still in write order.
  using ChangeSink = std::function<void(const std::shared_ptr<const Change>&)>;
  // What a sink is handed: the whole subtree (Change::Value()), or only what
  // each write did (WrittenPath(), WrittenValue()), which costs a write what
  // it weighs instead of what its subtree weighs; Value() is then null.
  enum class ChangeForm { Whole, WrittenOnly };
  SubscribeResult Subscribe(std::string_view session, std::string_view path, ChangeSink sink,
                            ChangeForm form = ChangeForm::Whole);
  void Unsubscribe(std::uint64_t id);

  void LogEvent(std::string_view session, std::string_view name);

  // Fault injection. While silent, operations are held and never end (they
  // end as cancelled when the service goes away).
  void SetSilent(bool silent);
  // The next write or removal fails with message and changes nothing.
  void FailNextWrite(std::string message);

  // Blocks until every change made so far is in the database file; false
  // when the database refused them (they are kept and tried again).
  bool Flush();
  // Ends once every change made so far is in the database file, without
  // blocking: with the next batch the persister commits, on its thread (at
  // once when nothing is waiting). While the database refuses batches it
  // waits for one that gets through; it ends as cancelled when the service
  // goes away first.
  Task<void> Stored();
  // The same without a task, for a caller that answers many writes a
  // second: done(true) on the persister's thread on those terms, done(false)
  // when the service goes away first. done must only hand the news on.
  void WhenStored(std::function<void(bool stored)> done);

  // How many children the value at path has (0 for none or a plain value):
  // for monitoring, so no rules are asked and no value leaves the service.
  std::size_t ChildCount(std::string_view path) const;

  // Why the database file could not be used at start; none when it could.
  std::optional<StoreProblem> StorageProblem() const;

 private:
  std::unique_ptr<ServiceCore> core_;
};

}  // namespace vesk::services::backend
