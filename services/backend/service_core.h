#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "async/task.h"
#include "services/backend/accounts.h"
#include "services/backend/housekeeper.h"
#include "services/backend/json_tree.h"
#include "services/backend/persister.h"
#include "services/backend/record_sizes.h"
#include "services/backend/rule_set.h"
#include "services/backend/service.h"
#include "services/backend/shared_store.h"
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
  // A write as asked, checked before the lock: who writes, where, and the
  // stored form of the value.
  struct AskedWrite {
    std::string uid;
    TreePath path;
    StoredValue stored;
  };
  std::variant<AskedWrite, std::string> AskWrite(std::string_view session,
                                                 std::string_view pathText,
                                                 const MakeStored& makeStored);
  // Under treeMutex_: the failure FailNextWrite asked for, once.
  std::optional<std::string> TakeInjectedFailureLocked();
  // A write to this node's own database; why not, when it was refused.
  std::optional<std::string> ApplyWrite(AskedWrite& asked);
  // What a write let go of: to be freed unlocked, after its notifications.
  struct Released {
    Json subtree;
    std::vector<std::shared_ptr<const Change>> changes;
  };
  // A record whose client write is on its way to a shared store, the tree
  // lock released for the round trip: other writes of the record wait for
  // it (and check again on what it left), and what the store tells of it
  // meanwhile (the node's own write among it) is held back until it is
  // done, so that its subscribers hear every change once and in order.
  struct SharedCommitting {
    // The version the write is committed onto.
    std::uint64_t on = 0;
    std::map<std::uint64_t, SharedPatch> held;
    // The store may have missed changes: the record is read again after.
    bool reload = false;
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
  static ValueLimits LoadLimits(const ServiceSettings& settings);

  // With a shared store (service_shared.cpp). Under treeMutex_: the record
  // is in the tree at the version the store gave, read now if it was not;
  // gives why it could not be read.
  std::optional<std::string> SharedLoadedLocked(const TreePath& record);
  // The same, and brought up to the store's version when another node wrote
  // it since: what a read gets is current.
  // Waits for a commit of the record on its way to the store first.
  std::optional<std::string> SharedCurrentLocked(std::unique_lock<std::mutex>& lock,
                                                 const TreePath& record);
  // Under treeMutex_: the record read again; its subscribers get one change
  // with the whole record when it is not what they had.
  void SharedReloadLocked(const TreePath& record);
  // Under treeMutex_, before SetLocked: commits the write onto the version
  // the checks ran on. After a write: what SharedCommitted does with it.
  CommitResult SharedCommitLocked(const TreePath& path, const Json& stored);
  // Gives the record's text when it is due to be written whole (Compact,
  // which needs no lock).
  [[nodiscard]] std::optional<std::string> SharedCommittedLocked(const TreePath& record,
                                                                 const CommitResult& result);
  // The patch a write of stored at path makes in a shared store.
  static SharedPatch SharedPatchOf(const TreePath& path, const Json& stored);
  // A client's write of a shared record on its way: checked on the version
  // of the record this node holds, committed onto it without waiting (the
  // network thread goes on meanwhile), and checked again on what another
  // node wrote when that came first. done ends when it is applied here or
  // given up.
  struct SharedWrite {
    AskedWrite asked;
    TreePath record;
    SharedPatch patch;
    bool whole = false;
    std::chrono::system_clock::time_point now;
    int attempt = 1;
    std::optional<RecordSizes::Update> sizes;
    SharedCommitting held;
    Promise<void> done;
  };
  void StartSharedWrite(AskedWrite asked, const Promise<void>& done);
  // Under treeMutex_, which it releases: one attempt, checked and sent.
  // Waits for another commit of the record first, so never on the store's
  // thread.
  void SendSharedWrite(std::unique_lock<std::mutex>& lock,
                       const std::shared_ptr<SharedWrite>& write);
  // The store's answer to an attempt, maybe on the store's thread: applied
  // when written, checked again on the retry thread when the record moved.
  void OnSharedCommitted(const std::shared_ptr<SharedWrite>& write, CommitResult result);
  // On the retry thread: the next attempt, once the changes that moved the
  // record are here (awaited: the version they end at, when they were not).
  void RetrySharedWrite(const std::shared_ptr<SharedWrite>& write,
                        std::optional<std::uint64_t> awaited);
  void EndSharedWrite(const std::shared_ptr<SharedWrite>& write, std::optional<std::string> error);
  void RunRetries();
  // Under treeMutex_: the changes held while the record committed, applied
  // in version order, and the reading again they called for.
  void SharedHeldLocked(const TreePath& record, SharedCommitting& held);
  // Under treeMutex_ (released while it waits): until the record here is at
  // version, for a short while, the changes on their way here applied one
  // by one; then read again when it is not.
  void SharedAwaitVersionLocked(std::unique_lock<std::mutex>& lock, const TreePath& record,
                                std::uint64_t version);
  // Under treeMutex_ (released while it waits): until no commit of the
  // record is on its way to the store.
  void SharedAwaitCommitLocked(std::unique_lock<std::mutex>& lock, const TreePath& record);
  // Under treeMutex_: a value of the service's own (the share text) in the
  // store, unless it holds that already; every node publishes its own.
  void SharedPublishLocked(const TreePath& record, Json value);
  // Under treeMutex_, after a commit found the record at a later version:
  // applies what the store told meanwhile (held) and the writes this node
  // missed, so that its subscribers hear them one by one as every other
  // node's do; false when the store no longer has them one by one and they
  // are still on their way here (SharedAwaitVersionLocked waits for them).
  // From the third attempt on it claims the record's turn, so that a writer
  // that keeps losing the record to another node gets its write through.
  bool SharedCatchUpLocked(const TreePath& record, const CommitResult& moved,
                           SharedCommitting& held, int attempt);
  // Under treeMutex_: one committed write of a record, applied and told when
  // it is the next version (held while the record commits); false when the
  // record was read again instead.
  bool SharedApplyLocked(const TreePath& record, std::uint64_t version, const SharedPatch& patch);
  // Under treeMutex_: a housekeeping round of nodes sharing a store, run by
  // the one node that keeps the house, over every record of the store and
  // the accounts connected to any live node.
  std::vector<TreePath> SharedRoundLocked(Housekeeper::TimePoint now);
  void OnSharedChange(const SharedChange& change);
  void OnSharedMissed();
  // The record a shared store's text makes; null, with a log line, for what
  // does not read.
  Json SharedRecordValue(const TreePath& record, const SharedRecordText& text) const;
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
  // With a shared store: the version of each record the tree holds.
  const std::shared_ptr<SharedStore> shared_;
  std::map<TreePath, std::uint64_t> sharedVersions_;
  // The records whose client write is on its way to the store (see
  // SharedCommitting).
  std::map<TreePath, SharedCommitting> sharedCommitting_;
  // Told whenever a record's version here moves or its commit is done.
  std::condition_variable sharedCaughtUp_;
  // The shared writes on their way (the service waits for them when it
  // ends), and the retry thread's queue of those that found their record
  // moved.
  std::mutex sharedWritesMutex_;
  std::condition_variable sharedWritesEnded_;  // told when none is left
  std::condition_variable sharedRetryPosted_;
  std::size_t sharedWritesOut_ = 0;
  std::deque<std::function<void()>> sharedRetries_;
  bool sharedRetriesStop_ = false;
  std::thread sharedRetrier_;
  // This node's name among those sharing the store, and whether it kept the
  // house at its last round.
  const std::string sharedNode_;
  bool sharedKeepsHouse_ = false;

  std::mutex heldMutex_;
  bool silent_ = false;
  bool closing_ = false;
  std::vector<std::shared_ptr<const void>> held_;

  // Last, so that it is gone (and has written everything) before the tree.
  Persister persister_;
};

}  // namespace vesk::services::backend
