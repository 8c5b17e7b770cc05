#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.h"
#include "services/backend/accounts.h"
#include "services/backend/housekeeper.h"
#include "services/backend/json_tree.h"
#include "services/backend/persister.h"
#include "services/backend/record_sizes.h"
#include "services/backend/rule_set.h"
#include "services/backend/service.h"
#include "services/backend/store.h"
#include "services/backend/stored_form.h"
#include "services/backend/subscriptions.h"

namespace vesk::services::backend {

// What the Service does; see service.h for the contract.
class ServiceCore {
 public:
  explicit ServiceCore(ServiceSettings settings);
  ~ServiceCore();

  Task<Session> CreateAccount(std::string_view email, std::string_view password);
  Task<Session> SignIn(std::string_view email, std::string_view password);
  void EndSession(std::string_view token) { accounts_.EndSession(token); }
  Task<void> SendPasswordReset(std::string_view email);
  Task<void> ResetPassword(std::string_view token, std::string_view newPassword);
  std::string IssueResumeToken(std::string_view session, std::chrono::seconds lifetime);
  Task<Session> ResumeSession(std::string_view resumeToken);
  void SetSessionOrigin(std::string_view session, std::string origin) {
    accounts_.SetOrigin(session, std::move(origin));
  }
  void DropResumeToken(std::string_view resumeToken) { accounts_.DropResumeToken(resumeToken); }

  Task<JsonValue> Read(std::string_view session, std::string_view path);
  Task<void> Write(std::string_view session, std::string_view path, const Json& value);
  Task<void> WriteJson(std::string_view session, std::string_view path, std::string_view json);
  SubscribeResult Subscribe(std::string_view session, std::string_view path,
                            Service::ChangeSink sink, Service::ChangeForm form);
  void Unsubscribe(std::uint64_t id);
  void LogEvent(std::string_view session, std::string_view name);

  void SetSilent(bool silent);
  void FailNextWrite(std::string message);
  bool Flush() { return persister_.Flush(); }
  Task<void> Stored() { return persister_.Stored(); }
  void WhenStored(std::function<void(bool stored)> done) {
    persister_.WhenStored(std::move(done));
  }
  std::size_t ChildCount(std::string_view path) const;
  std::optional<StoreProblem> StorageProblem() const { return store_.Problem(); }

 private:
  // Runs body now, or, while silent, keeps the promise and never runs it.
  // With a database that could not be used at start, every operation fails.
  template <class T, class Body>
  Task<T> Run(Body&& body);

  // Gives the stored form of the value to write at a path, or none with
  // the failure in error.
  using MakeStored =
      std::function<std::optional<StoredValue>(const TreePath& path, std::string& error)>;
  Task<void> RunWrite(std::string_view session, std::string_view pathText,
                      const MakeStored& makeStored);
  std::optional<std::string> ApplyWrite(std::string_view session, std::string_view pathText,
                                        const MakeStored& makeStored);
  // What a write let go of: to be freed unlocked, after its notifications.
  struct Released {
    Json subtree;
    std::vector<std::shared_ptr<const Change>> changes;
  };
  // Under treeMutex_: the write itself, its persistence marks and its
  // notifications. sizes: what a RecordSizes check made of it; without one
  // the records it touches are measured afresh when next written.
  [[nodiscard]] Released SetLocked(const TreePath& path, Json stored,
                                   std::optional<RecordSizes::Update> sizes = std::nullopt);
  // Why writes cannot be taken now, if they cannot.
  std::optional<std::string> WriteProblem() const;
  // Under treeMutex_: removes what a due housekeeping round names.
  [[nodiscard]] std::vector<Released> HousekeepLocked(Housekeeper::TimePoint now);
  Housekeeper::TimePoint Now() const;
  std::optional<std::string> RecordText(const TreePath& record) const;
  void LoadTree();
  void Log(std::string_view line) const { log_(line); }

  const ServiceSettings settings_;
  const std::function<void(std::string_view)> log_;
  const std::shared_ptr<RuleSet> rules_;
  Store store_;
  Accounts accounts_;

  mutable std::mutex treeMutex_;
  JsonTree tree_;
  RecordSizes recordSizes_;
  Subscriptions subscriptions_;
  Housekeeper housekeeper_;
  std::optional<std::string> failNextWrite_;

  std::mutex heldMutex_;
  bool silent_ = false;
  bool closing_ = false;
  std::vector<std::shared_ptr<const void>> held_;

  // Last, so that it is gone (and has written everything) before the tree.
  Persister persister_;
};

}  // namespace vesk::services::backend
