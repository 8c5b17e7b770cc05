/*
 * Runs accounts, the JSON tree and its subscriptions on top of a local database or a shared store.
 * Operations that return a task go through Run, which refuses, holds or executes them on the
 * calling thread. A write is converted and checked without a lock first, then checked against the
 * rules and the record sizes under treeMutex_, and SetLocked changes the tree, notifies
 * subscribers and queues the record for the persister. Functions ending in Locked expect
 * treeMutex_ to be held by the caller. heldMutex_ separately guards the silent and closing states
 * and the promises being held.
 */
#include "services/backend/service_core.h"

#include <iostream>
#include <limits>
#include <optional>
#include <set>
#include <utility>

#include "services/backend/random_tokens.h"
#include "services/backend/reset_mail.h"
#include "services/backend/stored_form.h"

namespace vesk::services::backend {

namespace {

constexpr const char* kNotSignedIn = "Permission denied: not signed in";
constexpr const char* kShutDown = "The backend service has shut down.";

// Returns a callable in either case, so whoever is given log_ need not test for an empty one.
std::function<void(std::string_view)> LogOrStandardError(
    const std::function<void(std::string_view)>& log) {
  if (log) return log;
  return [](std::string_view line) { std::cerr << line << '\n'; };
}

std::filesystem::path DatabaseFile(const ServiceSettings& settings) {
  // No data folder, or everything in a shared store: a database that lives
  // as long as the service (and holds nothing).
  if (settings.dataFolder.empty() || settings.sharedStore) return ":memory:";
  // A data folder "data" gives data/backend.sqlite3; the name returned above is SQLite's own for a
  // database without a file.
  return settings.dataFolder / "backend.sqlite3";
}

StoreOptions StoreOptionsOf(const ServiceSettings& settings) {
  return StoreOptions{settings.databaseBusyTimeout, settings.recoverDamagedDatabase, settings.now};
}

std::string UnusableStoreText(const Store& store) {
  const std::optional<StoreProblem> problem = store.Problem();
  return "The backend's database cannot be used: " +
         (problem ? problem->message : std::string("unknown problem"));
}

Accounts::Options AccountOptions(const ServiceSettings& settings) {
  return Accounts::Options{settings.minimumPasswordHashCost, settings.resetTokenLifetime,
                           settings.now};
}

// An explicit outbox folder wins over the one below the data folder. With neither, the empty path
// tells SendPasswordReset that there is nowhere to write, and it fails the request.
std::filesystem::path Outbox(const ServiceSettings& settings) {
  if (!settings.outboxFolder.empty()) return settings.outboxFolder;
  if (settings.dataFolder.empty()) return {};
  return settings.dataFolder / "outbox";
}

}  // namespace

// The initialisers read settings_, since the parameter has been moved from. Members are
// initialised in the order of their declaration, so settings_, log_ and store_ have to be declared
// before the members built from them. The persister's callback uses this and takes treeMutex_ in
// RecordText.
ServiceCore::ServiceCore(ServiceSettings settings)
    : settings_(std::move(settings)),
      log_(LogOrStandardError(settings_.log)),
      rules_(settings_.rules ? settings_.rules : std::make_shared<NoAccess>()),
      store_(DatabaseFile(settings_), StoreOptionsOf(settings_), log_),
      accounts_(settings_.sharedStore ? static_cast<AccountStore&>(*settings_.sharedStore)
                                      : static_cast<AccountStore&>(store_),
                AccountOptions(settings_)),
      housekeeper_(settings_),
      shared_(settings_.sharedStore),
      sharedNode_(RandomUrlSafeText(12)),
      persister_(
          store_, [this](const TreePath& record) { return RecordText(record); },
          Persister::Options{settings_.persistDelay, settings_.persistRetryDelay, log_}) {
  // The tree is filled before the retry thread and the watcher are started, because both call back
  // into this object.
  LoadTree();
  if (shared_) {
    sharedRetrier_ = std::thread([this] { RunRetries(); });
    shared_->Watch({[this](const SharedChange& change) { OnSharedChange(change); },
                    [this] { OnSharedMissed(); }});
  }
  // An unset share text takes the default, while one set to "" becomes a JSON null below and so
  // leaves nothing at shareText.
  const std::string shareText =
      settings_.shareText.value_or(DefaultShareText(settings_.downloadSite));
  std::string error;
  std::optional<StoredValue> stored = ToStored(shareText.empty() ? Json() : Json(shareText),
                                               {"shareText"}, settings_.limits, error);
  // A share text that breaks the limits is logged and replaced by an empty value, so it does not
  // keep the service from starting.
  if (!stored) {
    Log("backend: the share text is not published: " + error);
    stored = StoredValue{};
  }
  std::lock_guard lock(treeMutex_);
  if (shared_) {
    SharedPublishLocked({"shareText"}, std::move(stored->value));
    return;
  }
  static_cast<void>(SetLocked({"shareText"}, std::move(stored->value)));
}

ServiceCore::~ServiceCore() {
  if (shared_) {
    // The store answers every write on its way, or gives it up, in time.
    std::unique_lock lock(sharedWritesMutex_);
    // Waits until no shared write is out before the retry thread is stopped. The wait gives up the
    // mutex meanwhile, so those that finish can lower the count.
    sharedWritesEnded_.wait(lock, [this] { return sharedWritesOut_ == 0; });
    // Set with the mutex held, so a thread that tests the flag under it cannot miss the
    // notification that follows. The lock is released before the join, as the thread may need it
    // to end.
    sharedRetriesStop_ = true;
    lock.unlock();
    sharedRetryPosted_.notify_all();
    sharedRetrier_.join();
    // Replaces the callbacks, which hold this, with empty ones before the members go away.
    shared_->Watch({});
  }
  std::vector<std::shared_ptr<const void>> held;
  {
    std::lock_guard lock(heldMutex_);
    // Closing and emptying the list happen under one lock: an operation either got its promise
    // into the list before the swap or finds closing_ set in Run and fails with the shutdown text.
    // Clearing waits until the lock is gone, since a handler may start another operation, which
    // takes heldMutex_ again.
    closing_ = true;
    held.swap(held_);
  }
  // Dropping the held promises ends their tasks as cancelled, while the rest
  // of the service is still whole for whatever their handlers do.
  held.clear();
}

// Fills the tree from whole records and from patches, which replace a subtree inside a record.
// Both go straight into the tree without SetLocked, so nothing is marked for writing and no
// subscriber is told.
void ServiceCore::LoadTree() {
  std::lock_guard lock(treeMutex_);
  std::set<TreePath> patched;
  // Rows hold either form of a record (see Persister).
  auto readable = [this](const std::string& pathText, const std::optional<std::string>& valueText,
                         std::optional<TreePath>& path) -> std::optional<Json> {
    std::string error;
    path = ParsePath(pathText, error);
    // This is an optional holding a null Json, not an empty optional: the caller's test succeeds
    // and Set removes the subtree. An empty optional stands for a row to skip.
    if (path && !valueText) return Json();  // a patch that removed
    std::optional<StoredValue> stored =
        path ? ParseToStored(*valueText, *path, LoadLimits(settings_), error) : std::nullopt;
    if (!stored) {
      // A row that cannot be read costs its own data only; loading goes on with the next one.
      Log("backend store: skipping an unreadable record \"" + pathText + "\": " + error);
      return std::nullopt;
    }
    return std::move(stored->value);
  };
  store_.LoadRecords(
      [&](const std::string& pathText, const std::string& valueText) {
        std::optional<TreePath> path;
        if (std::optional<Json> value = readable(pathText, valueText, path)) {
          static_cast<void>(tree_.Set(*path, std::move(*value)));
        }
      },
      [&](const std::string&, const RecordPatch& patch) {
        std::optional<TreePath> path;
        if (std::optional<Json> value = readable(patch.path, patch.value, path)) {
          static_cast<void>(tree_.Set(*path, std::move(*value)));
          // The set keeps one entry per record, so three patches of the same record ask for one
          // compaction.
          patched.insert(Persister::RecordOf(*path));
        }
      });
  persister_.Compact({patched.begin(), patched.end()});
}

// Settles or holds the task before body is reached when the service is closing, silent or without
// a usable store, tested in that order. A silent service therefore holds an operation even when
// its database is unusable.
template <class T, class Body>
Task<T> ServiceCore::Run(Body&& body) {
  Promise<T> promise;
  Task<T> task = promise.GetTask();
  {
    std::lock_guard lock(heldMutex_);
    if (closing_) {
      promise.SetFailure(Failure{kShutDown});
      return task;
    }
    if (silent_) {
      // The list holds promises of different result types as pointers to void; each shared_ptr
      // still destroys its promise as the right type. The body is not kept, so ending the silence
      // does not run the operation later.
      held_.push_back(std::make_shared<const Promise<T>>(promise));
      return task;
    }
  }
  if (!store_.Usable()) {
    promise.SetFailure(Failure{UnusableStoreText(store_)});
    return task;
  }
  // The body runs to its end before Run returns, which is why the callers' lambdas may capture
  // their string_view arguments by reference. A body that outlives this call has to copy what it
  // needs.
  body(promise);
  return task;
}

namespace {

// Ends an account operation's task with its session or failure text.
void EndWith(const Promise<Session>& done, Accounts::SessionOrError result) {
  if (auto* session = std::get_if<Session>(&result)) {
    done.SetValue(std::move(*session));
  } else {
    done.SetFailure(Failure{std::get<std::string>(result)});
  }
}

}  // namespace

Task<Session> ServiceCore::CreateAccount(std::string_view email, std::string_view password) {
  return Run<Session>([&](const Promise<Session>& done) {
    EndWith(done, accounts_.Create(email, password));
  });
}

Task<Session> ServiceCore::SignIn(std::string_view email, std::string_view password) {
  return Run<Session>([&](const Promise<Session>& done) {
    EndWith(done, accounts_.SignIn(email, password));
  });
}

Task<void> ServiceCore::SendPasswordReset(std::string_view email) {
  return Run<void>([&](const Promise<void>& done) {
    auto request = accounts_.StartReset(email);
    if (auto* error = std::get_if<std::string>(&request)) {
      done.SetFailure(Failure{*error});
      return;
    }
    const auto& reset = std::get<Accounts::ResetRequest>(request);
    // Preset for the case without an outbox, where WriteResetMail is not called and so cannot fill
    // it in.
    std::string error = "no outbox folder";
    const std::optional<std::filesystem::path> mail =
        Outbox(settings_).empty()
            ? std::nullopt
            : WriteResetMail(Outbox(settings_), reset.email, reset.token, reset.expiresAt, error);
    if (!mail) {
      Log("backend: cannot write a password reset mail: " + error);
      // The cause goes to the log alone; the caller gets a general text without paths or system
      // errors.
      done.SetFailure(Failure{"The password reset mail could not be sent. Try again later."});
      return;
    }
    Log("backend: password reset mail written to " + mail->string());
    done.SetValue();
  });
}

Task<void> ServiceCore::ResetPassword(std::string_view token, std::string_view newPassword) {
  return Run<void>([&](const Promise<void>& done) {
    const std::string error = accounts_.FinishReset(token, newPassword);
    // FinishReset reports success as an empty text, so a failure has to come with a message.
    if (error.empty()) {
      done.SetValue();
    } else {
      done.SetFailure(Failure{error});
    }
  });
}

// Does not pass through Run, so it answers even while the service is silent, and it has to test
// the storage itself. An empty result is the one sign of failure.
std::string ServiceCore::IssueResumeToken(std::string_view session, std::chrono::seconds lifetime) {
  const std::string uid = accounts_.UidOfSession(session);
  if (uid.empty() || StorageProblem()) return {};
  return accounts_.IssueResumeToken(uid, lifetime);
}

Task<Session> ServiceCore::ResumeSession(std::string_view resumeToken) {
  return Run<Session>([&](const Promise<Session>& done) {
    EndWith(done, accounts_.Resume(resumeToken));
  });
}

Task<JsonValue> ServiceCore::Read(std::string_view session, std::string_view pathText) {
  return Run<JsonValue>([&](const Promise<JsonValue>& done) {
    // An ended session gives an empty uid, which is no refusal here: the rules are handed it and
    // decide.
    const std::string uid = accounts_.UidOfSession(session);
    const std::string origin = accounts_.OriginOfSession(session);
    std::string error;
    const std::optional<TreePath> path = ParsePath(pathText, error);
    if (!path) {
      done.SetFailure(Failure{error});
      return;
    }
    JsonValue value;
    {
      std::unique_lock lock(treeMutex_);
      // The root belongs to no single record and skips this step. The callee is given the lock
      // itself and may release it, so nothing looked up in the tree earlier may be kept across the
      // call; the rules and Find come after it.
      if (shared_ && !path->empty()) {
        if (std::optional<std::string> problem =
                SharedCurrentLocked(lock, Persister::RecordOf(*path))) {
          done.SetFailure(Failure{std::move(*problem)});
          return;
        }
      }
      ReadVerdict verdict = rules_->CheckRead(tree_, Access{uid, *path, Now(), origin});
      if (verdict.refusal) {
        error = std::move(*verdict.refusal);
      } else if (const Json* stored = tree_.Find(*path)) {
        // Hidden keys are erased from the converted copy, and at its top level only: with "b"
        // hidden, {"a":1,"b":2} is read as {"a":1} while the tree keeps both. When nothing is
        // stored, value stays a null pointer and the read still succeeds.
        Json client = ToClient(*stored);
        if (client.is_object()) {
          for (const std::string& key : verdict.hidden) client.erase(key);
        }
        value = std::make_shared<const Json>(std::move(client));
      }
    }
    if (!error.empty()) {
      done.SetFailure(Failure{error});
      return;
    }
    done.SetValue(std::move(value));
  });
}

Task<void> ServiceCore::Write(std::string_view session, std::string_view pathText,
                              const Json& value) {
  return RunWrite(session, pathText, [&](const TreePath& path, std::string& error) {
    return ToStored(value, path, settings_.limits, error);
  });
}

Task<void> ServiceCore::WriteJson(std::string_view session, std::string_view pathText,
                                  std::string_view json) {
  return RunWrite(session, pathText, [&](const TreePath& path, std::string& error) {
    return ParseToStored(json, path, settings_.limits, error);
  });
}

// The two kinds of write differ in makeStored alone. Refusals come first, so the later std::get
// finds an AskedWrite. A local write is settled before this returns; for a shared store the
// promise is handed on with the write.
Task<void> ServiceCore::RunWrite(std::string_view session, std::string_view pathText,
                                 const MakeStored& makeStored) {
  return Run<void>([&](const Promise<void>& done) {
    std::variant<AskedWrite, std::string> asked = AskWrite(session, pathText, makeStored);
    if (auto* refused = std::get_if<std::string>(&asked)) {
      done.SetFailure(Failure{std::move(*refused)});
    } else if (shared_) {
      StartSharedWrite(std::move(std::get<AskedWrite>(asked)), done);
    } else if (std::optional<std::string> error = ApplyWrite(std::get<AskedWrite>(asked))) {
      done.SetFailure(Failure{std::move(*error)});
    } else {
      done.SetValue();
    }
  });
}

// Makes the checks that need no tree lock, cheapest first, so a caller without a session does not
// cost a conversion. The result owns its uid, path and value, and can therefore outlive the views
// passed in.
std::variant<ServiceCore::AskedWrite, std::string> ServiceCore::AskWrite(
    std::string_view session, std::string_view pathText, const MakeStored& makeStored) {
  std::string uid = accounts_.UidOfSession(session);
  if (uid.empty()) return kNotSignedIn;
  if (std::optional<std::string> problem = WriteProblem()) return std::move(*problem);
  std::string error;
  std::optional<TreePath> path = ParsePath(pathText, error);
  if (!path) return error;
  // Built before the lock: the expensive part of a big write.
  std::optional<StoredValue> stored = makeStored(*path, error);
  if (!stored) return error;
  return AskedWrite{std::move(uid), std::move(*path), std::move(*stored)};
}

// The message works once and is used up by the next write that gets this far; one refused in
// AskWrite leaves it in place. Moving the text out does not empty the optional, hence the reset.
std::optional<std::string> ServiceCore::TakeInjectedFailureLocked() {
  if (!failNextWrite_) return std::nullopt;
  std::string injected = std::move(*failNextWrite_);
  failNextWrite_.reset();
  return injected;
}

// Everything that can refuse the write comes before SetLocked, so a refusal leaves tree, sizes and
// subscribers untouched. Locals are destroyed in reverse order, so released and sweptAway must
// stay declared above the lock for big old values to be freed without holding up other threads.
std::optional<std::string> ServiceCore::ApplyWrite(AskedWrite& asked) {
  Released released;  // freed after the lock is released
  std::vector<Released> sweptAway;
  std::unique_lock lock(treeMutex_);
  if (std::optional<std::string> injected = TakeInjectedFailureLocked()) return injected;
  const Access access{asked.uid, asked.path, Now()};
  if (std::optional<std::string> denied = rules_->CheckWrite(tree_, access, asked.stored.value)) {
    return denied;
  }
  // Check computes the new sizes without taking them over; SetLocked applies them together with
  // the change to the tree.
  auto sizes = recordSizes_.Check(tree_, asked.path, asked.stored.value, asked.stored.size,
                                  settings_.limits.recordBytes);
  if (auto* refused = std::get_if<std::string>(&sizes)) return std::move(*refused);
  released = SetLocked(asked.path, std::move(asked.stored.value),
                       std::get<RecordSizes::Update>(std::move(sizes)));
  // Called after the change, so the rules see the tree with the new value in it.
  rules_->Written(tree_, access);
  housekeeper_.Wrote(asked.uid, access.now);
  sweptAway = HousekeepLocked(access.now);
  return std::nullopt;
}

std::optional<std::string> ServiceCore::WriteProblem() const {
  if (!persister_.Failing()) return std::nullopt;
  // The persister can recover between the two questions, which leaves no failure text although
  // Failing was true; the fallback covers that moment.
  const std::optional<std::string> failure = persister_.Failure();
  return "The backend's database cannot be written, so nothing was changed; try again later (" +
         failure.value_or("it is recovering") + ")";
}

// Makes a change that has already been allowed; it checks nothing itself. The caller must keep the
// result until treeMutex_ is released, so that replaced values are not freed under it.
ServiceCore::Released ServiceCore::SetLocked(const TreePath& path, Json stored,
                                             std::optional<RecordSizes::Update> sizes) {
  if (sizes) {
    recordSizes_.Apply(path, std::move(*sizes));
  } else {
    // Without sizes computed beforehand, as for the share text and housekeeping, what was known
    // about the path is dropped rather than left out of date.
    recordSizes_.Forget(path);
  }
  Released released;
  // Only the share text gets here past a database that cannot be used: it
  // is not queued for one.
  const bool persist = store_.Usable() && !shared_;
  auto keep = [&released](std::shared_ptr<const Change> superseded) {
    if (superseded) released.changes.push_back(std::move(superseded));
  };
  if (persist && path.size() == 1 && stored.is_object()) {
    // A whole top-level key is stored as one record per child.
    for (const auto& [key, child] : stored.items()) keep(persister_.MarkDirty({path[0], key}));
  }
  released.subtree = tree_.Set(path, std::move(stored));
  const TreePath record = Persister::RecordOf(path);
  const bool deferred = persist && settings_.notifyOnceStored;
  // A path deeper than its record is stored as a patch, so a small write inside a large record
  // does not rewrite all of it.
  const bool patch = persist && path.size() > record.size();
  // What the write left at its path, copied once for the patch and the
  // subscribers alike.
  std::optional<JsonValue> left;
  // Looked up after Set, so it is the new state. It has to stay in place until Notify has used it
  // and is moved to the persister after that.
  if (patch) left = SharedCopy(tree_.Find(path));
  Subscriptions::Deliveries deliveries;
  const std::shared_ptr<const Change> ofRecord =
      subscriptions_.Notify(path, tree_, record, deferred ? &deliveries : nullptr, left);
  if (patch) {
    persister_.MarkPatched(path, std::move(*left));
  } else if (persist) {
    // A change made for write-only subscribers holds no value to store.
    const bool whole = record.size() == 2 && ofRecord && ofRecord->HoldsValue();
    keep(persister_.MarkDirty(path, whole ? ofRecord : nullptr));
  }
  if (!deliveries.empty()) {
    // Marked first, so they wait for the batch that holds this write.
    persister_.WhenStored([deliveries = std::move(deliveries)](bool stored) {
      // False means the service is going away before the change was stored, so the sinks are not
      // told of it.
      if (!stored) return;
      for (const auto& [sink, change] : deliveries) (*sink)(change);
    });
  }
  return released;
}

std::vector<ServiceCore::Released> ServiceCore::HousekeepLocked(Housekeeper::TimePoint now) {
  std::vector<Released> released;
  const std::vector<TreePath> due = shared_ ? SharedRoundLocked(now) : housekeeper_.Round(tree_, now);
  for (const TreePath& path : due) {
    // An earlier removal in this loop may have taken a later path with it: after "a/b" is gone,
    // "a/b/c" is no longer found. The root is never removed.
    if (path.empty() || !tree_.Find(path)) continue;
    CommitResult commit;
    const TreePath record = Persister::RecordOf(path);
    if (shared_) {
      // A room another node wrote meanwhile, or one a write of this node's
      // is on its way for, has been visited: left for a later round.
      if (sharedCommitting_.contains(record)) continue;
      // The shared store decides first. Unless it reports the removal as written, the local tree
      // stays as it is and subscribers hear nothing.
      commit = SharedCommitLocked(path, Json());
      if (commit.outcome != CommitOutcome::WRITTEN) continue;
    }
    Log("backend: housekeeping removes \"" + JoinPath(path) + "\"");
    released.push_back(SetLocked(path, Json()));
    if (shared_) {
      if (std::optional<std::string> whole = SharedCommittedLocked(record, commit)) {
        shared_->Compact(record, commit.version, *whole);
      }
    }
    // Rules that keep state of their own drop what they kept of it.
    rules_->Written(tree_, Access{{}, path, now});
  }
  return released;
}

// Rows were checked when they were written; only the depth guards the
// reading of one, since a record may be larger than one write.
ValueLimits ServiceCore::LoadLimits(const ServiceSettings& settings) {
  ValueLimits limits = settings.limits;
  limits.writeBytes = std::numeric_limits<std::size_t>::max();
  return limits;
}

// The accounts and the store are given the same settings clock, so a replaced one moves them and
// the rules together.
Housekeeper::TimePoint ServiceCore::Now() const {
  return settings_.now ? settings_.now() : std::chrono::system_clock::now();
}

// Takes treeMutex_ itself and must not be called with it held.
std::optional<std::string> ServiceCore::RecordText(const TreePath& record) const {
  Json value;
  {
    // Copied under the lock and turned into text after it, so that writers
    // wait for a copy only.
    std::lock_guard lock(treeMutex_);
    const Json* found = tree_.Find(record);
    // A top-level object has its children as records of their own.
    if (!found || (record.size() == 1 && found->is_object())) return std::nullopt;
    value = *found;
  }
  bool replaced = false;
  std::string text = DatabaseText(value, replaced);
  if (replaced) {
    Log("backend store: " + JoinPath(record) +
        " held text that is not UTF-8; stored with replacement characters");
  }
  return text;
}

// Answers directly instead of through Run, so silence does not hold it and the store has to be
// tested here. Adding the sink and copying the current value happen under one hold of the lock, so
// no write can fall between them unnoticed.
SubscribeResult ServiceCore::Subscribe(std::string_view session, std::string_view pathText,
                                       Service::ChangeSink sink, Service::ChangeForm form) {
  std::string error;
  const std::optional<TreePath> path = ParsePath(pathText, error);
  if (!path) return SubscribeResult{0, error, nullptr};
  if (!store_.Usable()) return SubscribeResult{0, UnusableStoreText(store_), nullptr};
  const std::string uid = accounts_.UidOfSession(session);
  std::vector<Released> sweptAway;  // freed after the lock is released
  std::unique_lock lock(treeMutex_);
  if (shared_ && !path->empty()) {
    if (std::optional<std::string> problem =
            SharedCurrentLocked(lock, Persister::RecordOf(*path))) {
      return SubscribeResult{0, std::move(*problem), nullptr};
    }
  }
  const auto now = Now();
  if (std::optional<std::string> denied = rules_->CheckSubscribe(tree_, Access{uid, *path, now})) {
    return SubscribeResult{0, *denied, nullptr};
  }
  const std::uint64_t id =
      subscriptions_.Add(*path, std::move(sink), form == Service::ChangeForm::Whole);
  // Before housekeeping, whose removals the new subscriber is told of.
  const Json* stored = tree_.Find(*path);
  // A copy, so later writes do not change what the subscriber was given; a null pointer when
  // nothing is stored.
  JsonValue value = stored ? std::make_shared<const Json>(*stored) : nullptr;
  housekeeper_.Subscribed(id, uid, now);
  sweptAway = HousekeepLocked(now);
  return SubscribeResult{id, {}, std::move(value)};
}

// A malformed path counts as 0 too. The number comes from this process's tree, without asking a
// shared store for a newer state.
std::size_t ServiceCore::ChildCount(std::string_view pathText) const {
  std::string error;
  const std::optional<TreePath> path = ParsePath(pathText, error);
  if (!path) return 0;
  std::lock_guard lock(treeMutex_);
  const Json* stored = tree_.Find(*path);
  return stored && stored->is_object() ? stored->size() : 0;
}

void ServiceCore::Unsubscribe(std::uint64_t id) {
  std::vector<Released> sweptAway;  // freed after the lock is released
  std::lock_guard lock(treeMutex_);
  subscriptions_.Remove(id);
  const auto now = Now();
  housekeeper_.Unsubscribed(id, now);
  // Runs in the same call, so whatever became due when the subscriber left need not wait for the
  // next write.
  sweptAway = HousekeepLocked(now);
}

// Has no way to report a failure to its caller: an event that cannot be kept is dropped and the
// first reason that applies is logged.
void ServiceCore::LogEvent(std::string_view session, std::string_view name) {
  const std::string uid = accounts_.UidOfSession(session);
  if (uid.empty() || name.empty() || !store_.Usable() || persister_.Failing()) {
    const char* why = uid.empty()    ? "not signed in"
                      : name.empty() ? "no name"
                                     : "the database cannot be written";
    Log("backend: analytics event dropped (" + std::string(why) + ")");
    return;
  }
  const auto now = Now();
  AnalyticsEvent event{
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count(), uid,
      std::string(name)};
  if (shared_) {
    shared_->AppendEvent(event);
  } else {
    persister_.Append(std::move(event));
  }
}

void ServiceCore::SetSilent(bool silent) {
  std::lock_guard lock(heldMutex_);
  // Affects operations started from now on. Those already held stay held until the service is
  // destroyed.
  silent_ = silent;
}

void ServiceCore::FailNextWrite(std::string message) {
  std::lock_guard lock(treeMutex_);
  // A second call before the next write replaces the first message; they do not queue up.
  failNextWrite_ = std::move(message);
}

}  // namespace vesk::services::backend
