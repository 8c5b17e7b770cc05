// The part of the service that keeps its records in a store other nodes
// share: the tree holds the records this node has met, each at the version
// it read, and follows the store's changes to them in version order.
#include <algorithm>
#include <chrono>

#include "services/backend/service_core.h"
#include "services/backend/stored_form.h"

namespace vesk::services::backend {

namespace {

// How often a write is checked and committed again when other nodes keep
// writing its record first.
constexpr int kSharedAttempts = 32;

// How long a writer or a reader waits for other nodes' changes that the
// store has and this node has not heard of yet, before it reads the record
// instead.
constexpr std::chrono::milliseconds kSharedCatchUp{250};

bool Within(const TreePath& path, const TreePath& record) {
  return path.size() >= record.size() && std::equal(record.begin(), record.end(), path.begin());
}

}  // namespace

Json ServiceCore::SharedRecordValue(const TreePath& record, const SharedRecordText& text) const {
  JsonTree scratch;
  const ValueLimits limits = LoadLimits(settings_);
  auto place = [&](std::string_view pathText, std::string_view valueText) {
    std::string error;
    std::optional<TreePath> path = ParsePath(pathText, error);
    if (path && !Within(*path, record)) error = "it lies outside its record";
    std::optional<StoredValue> value =
        path && error.empty() ? ParseToStored(valueText, *path, limits, error) : std::nullopt;
    if (!value) {
      Log("backend: skipping what the shared store holds at \"" + std::string(pathText) +
          "\": " + error);
      return;
    }
    static_cast<void>(scratch.Set(*path, std::move(value->value)));
  };
  if (text.whole) place(JoinPath(record), *text.whole);
  for (const SharedPatch& patch : text.patches) place(patch.path, patch.value);
  const Json* value = scratch.Find(record);
  return value ? *value : Json();
}

std::optional<std::string> ServiceCore::SharedLoadedLocked(const TreePath& record) {
  // A top-level key holding records of their own is no record: reading it
  // as one would put nothing in the place of every record below it.
  if (const Json* held = record.size() == 1 ? tree_.Find(record) : nullptr;
      held != nullptr && held->is_object()) {
    return "A shared store serves the records below \"" + record[0] + "\" one by one.";
  }
  if (sharedVersions_.contains(record)) return std::nullopt;
  std::string error;
  const std::optional<SharedRecordText> text = shared_->Load(record, error);
  if (!text) return "The shared store cannot be reached; try again later (" + error + ")";
  // Nobody here subscribed to a record this node had not met, so nobody is
  // told.
  static_cast<void>(tree_.Set(record, SharedRecordValue(record, *text)));
  recordSizes_.Forget(record);
  sharedVersions_[record] = text->version;
  return std::nullopt;
}

std::optional<std::string> ServiceCore::SharedCurrentLocked(std::unique_lock<std::mutex>& lock,
                                                            const TreePath& record) {
  // A write of the record on its way to the store would be told of here
  // just after: reading the store's version now would read it again.
  SharedAwaitCommitLocked(lock, record);
  const bool met = sharedVersions_.contains(record);
  if (std::optional<std::string> problem = SharedLoadedLocked(record)) return problem;
  // Read just now: current.
  if (!met) return std::nullopt;
  const auto held = sharedVersions_.find(record);
  std::string error;
  const std::optional<std::uint64_t> version = shared_->Version(record, error);
  if (!version) return "The shared store cannot be reached; try again later (" + error + ")";
  // Behind: the store lost writes. Ahead: the changes are on their way
  // here, and the record's subscribers hear them one by one when they come
  // in time.
  if (*version < held->second) {
    SharedReloadLocked(record);
  } else if (*version > held->second) {
    SharedAwaitVersionLocked(lock, record, *version);
  }
  return std::nullopt;
}

void ServiceCore::SharedAwaitVersionLocked(std::unique_lock<std::mutex>& lock,
                                           const TreePath& record, std::uint64_t version) {
  const bool caughtUp = sharedCaughtUp_.wait_for(lock, kSharedCatchUp, [&] {
    const auto now = sharedVersions_.find(record);
    return now == sharedVersions_.end() || now->second >= version;
  });
  if (!caughtUp) SharedReloadLocked(record);
}

void ServiceCore::SharedReloadLocked(const TreePath& record) {
  // Read once its commit is done, so that the write is told before or
  // within the whole record, never over it.
  if (const auto committing = sharedCommitting_.find(record);
      committing != sharedCommitting_.end()) {
    committing->second.reload = true;
    return;
  }
  if (const Json* held = record.size() == 1 ? tree_.Find(record) : nullptr;
      held != nullptr && held->is_object()) {
    sharedVersions_.erase(record);
    return;
  }
  std::string error;
  const std::optional<SharedRecordText> text = shared_->Load(record, error);
  if (!text) {
    // Read again when next needed; until then the tree keeps what it had.
    Log("backend: \"" + JoinPath(record) + "\" cannot be read again: " + error);
    sharedVersions_.erase(record);
    return;
  }
  sharedVersions_[record] = text->version;
  sharedCaughtUp_.notify_all();
  Json value = SharedRecordValue(record, *text);
  const Json* held = tree_.Find(record);
  if ((held ? *held : Json()) == value) return;
  static_cast<void>(SetLocked(record, std::move(value)));
  // The referee's table of the room is built again from the log it now holds.
  rules_->Written(tree_, Access{{}, record, Now()});
}

SharedPatch ServiceCore::SharedPatchOf(const TreePath& path, const Json& stored) {
  bool replaced = false;
  return SharedPatch{JoinPath(path), stored.is_null() ? "null" : DatabaseText(stored, replaced)};
}

CommitResult ServiceCore::SharedCommitLocked(const TreePath& path, const Json& stored) {
  const TreePath record = Persister::RecordOf(path);
  const auto version = sharedVersions_.find(record);
  if (version == sharedVersions_.end()) {
    return CommitResult{CommitOutcome::FAILED, 0, 0, "the record was not read first", {}};
  }
  return shared_->Commit(record, version->second, SharedPatchOf(path, stored),
                         path.size() <= record.size());
}

void ServiceCore::StartSharedWrite(AskedWrite asked, const Promise<void>& done) {
  const TreePath& path = asked.path;
  if (path.empty() || (path.size() == 1 && asked.stored.value.is_object())) {
    done.SetFailure(Failure{"A shared store takes the records below a top-level key one by one."});
    return;
  }
  auto write = std::make_shared<SharedWrite>();
  write->record = Persister::RecordOf(path);
  write->patch = SharedPatchOf(path, asked.stored.value);
  write->whole = path.size() <= write->record.size();
  write->now = Now();
  write->asked = std::move(asked);
  write->done = done;
  {
    std::lock_guard lock(sharedWritesMutex_);
    ++sharedWritesOut_;
  }
  std::unique_lock lock(treeMutex_);
  if (std::optional<std::string> injected = TakeInjectedFailureLocked()) {
    lock.unlock();
    EndSharedWrite(write, std::move(injected));
    return;
  }
  SendSharedWrite(lock, write);
}

void ServiceCore::SendSharedWrite(std::unique_lock<std::mutex>& lock,
                                  const std::shared_ptr<SharedWrite>& write) {
  const TreePath& record = write->record;
  // A write of this record on its way to the store goes first; this one is
  // checked on what it left.
  SharedAwaitCommitLocked(lock, record);
  const Access access{write->asked.uid, write->asked.path, write->now};
  std::optional<std::string> refused = SharedLoadedLocked(record);
  if (!refused) refused = rules_->CheckWrite(tree_, access, write->asked.stored.value);
  if (!refused) {
    auto sizes = recordSizes_.Check(tree_, write->asked.path, write->asked.stored.value,
                                    write->asked.stored.size, settings_.limits.recordBytes);
    if (auto* tooBig = std::get_if<std::string>(&sizes)) {
      refused = std::move(*tooBig);
    } else {
      write->sizes = std::get<RecordSizes::Update>(std::move(sizes));
    }
  }
  if (refused) {
    lock.unlock();
    EndSharedWrite(write, std::move(refused));
    return;
  }
  const std::uint64_t expected = sharedVersions_.at(record);
  sharedCommitting_.emplace(record, SharedCommitting{expected, {}, false});
  lock.unlock();
  shared_->CommitAsync(
      record, expected, write->patch, write->whole,
      [this, write](CommitResult result) { OnSharedCommitted(write, std::move(result)); });
}

void ServiceCore::OnSharedCommitted(const std::shared_ptr<SharedWrite>& write,
                                    CommitResult result) {
  const TreePath& record = write->record;
  std::vector<Released> released;  // freed after the lock is released
  std::optional<std::string> compaction;
  {
    std::unique_lock lock(treeMutex_);
    write->held = std::move(sharedCommitting_.extract(record).mapped());
    sharedCaughtUp_.notify_all();
    if (result.outcome == CommitOutcome::MOVED && write->attempt < kSharedAttempts) {
      // At once, before anything else the store tells of the record.
      const bool caughtUp = SharedCatchUpLocked(record, result, write->held, write->attempt);
      lock.unlock();
      {
        std::lock_guard retries(sharedWritesMutex_);
        sharedRetries_.push_back([this, write, caughtUp, version = result.version] {
          RetrySharedWrite(write, caughtUp ? std::nullopt : std::optional(version));
        });
      }
      sharedRetryPosted_.notify_one();
      return;
    }
    if (result.outcome != CommitOutcome::WRITTEN) {
      SharedHeldLocked(record, write->held);
      lock.unlock();
      EndSharedWrite(write, result.outcome == CommitOutcome::MOVED
                                ? "The record kept changing while it was written; try again."
                                : result.error);
      return;
    }
    const Access access{write->asked.uid, write->asked.path, write->now};
    released.push_back(SetLocked(write->asked.path, std::move(write->asked.stored.value),
                                 std::move(write->sizes)));
    compaction = SharedCommittedLocked(record, result);
    rules_->Written(tree_, access);
    // After the write: what the store told meanwhile came after it.
    SharedHeldLocked(record, write->held);
    housekeeper_.Wrote(write->asked.uid, access.now);
    for (Released& swept : HousekeepLocked(access.now)) released.push_back(std::move(swept));
  }
  if (compaction) shared_->Compact(record, result.version, *compaction);
  EndSharedWrite(write, std::nullopt);
}

void ServiceCore::RetrySharedWrite(const std::shared_ptr<SharedWrite>& write,
                                   std::optional<std::uint64_t> awaited) {
  std::unique_lock lock(treeMutex_);
  if (awaited) SharedAwaitVersionLocked(lock, write->record, *awaited);
  ++write->attempt;
  SendSharedWrite(lock, write);
}

void ServiceCore::EndSharedWrite(const std::shared_ptr<SharedWrite>& write,
                                 std::optional<std::string> error) {
  if (error) {
    write->done.SetFailure(Failure{std::move(*error)});
  } else {
    write->done.SetValue();
  }
  // Told under the lock: once it is released the service may be gone.
  std::lock_guard lock(sharedWritesMutex_);
  if (--sharedWritesOut_ == 0) sharedWritesEnded_.notify_all();
}

void ServiceCore::RunRetries() {
  std::unique_lock lock(sharedWritesMutex_);
  while (true) {
    sharedRetryPosted_.wait(lock, [this] { return sharedRetriesStop_ || !sharedRetries_.empty(); });
    if (sharedRetries_.empty()) return;
    std::function<void()> retry = std::move(sharedRetries_.front());
    sharedRetries_.pop_front();
    lock.unlock();
    retry();
    lock.lock();
  }
}

void ServiceCore::SharedHeldLocked(const TreePath& record, SharedCommitting& held) {
  bool reload = held.reload;
  for (const auto& [version, patch] : held.held) {
    // false: the record was read again instead.
    if (!SharedApplyLocked(record, version, patch)) {
      reload = false;
      break;
    }
  }
  held = SharedCommitting{};
  if (reload) SharedReloadLocked(record);
}

void ServiceCore::SharedAwaitCommitLocked(std::unique_lock<std::mutex>& lock,
                                          const TreePath& record) {
  sharedCaughtUp_.wait(lock, [&] { return !sharedCommitting_.contains(record); });
}

void ServiceCore::SharedPublishLocked(const TreePath& record, Json value) {
  if (std::optional<std::string> problem = SharedLoadedLocked(record)) {
    Log("backend: \"" + JoinPath(record) + "\" is not published: " + *problem);
    return;
  }
  const Json* held = tree_.Find(record);
  if ((held ? *held : Json()) == value) return;
  const CommitResult result = SharedCommitLocked(record, value);
  if (result.outcome != CommitOutcome::WRITTEN) {
    Log("backend: \"" + JoinPath(record) + "\" is not published: " +
        (result.error.empty() ? std::string("another node wrote it meanwhile") : result.error));
    return;
  }
  static_cast<void>(SetLocked(record, std::move(value)));
  if (std::optional<std::string> whole = SharedCommittedLocked(record, result)) {
    shared_->Compact(record, result.version, *whole);
  }
}

std::optional<std::string> ServiceCore::SharedCommittedLocked(const TreePath& record,
                                                              const CommitResult& result) {
  sharedVersions_[record] = result.version;
  // Patches pile up as moves do; the record is written whole now and then,
  // so that reading it stays cheap.
  if (result.patches < Persister::kPatchesPerRecord) return std::nullopt;
  const Json* value = tree_.Find(record);
  bool replaced = false;
  return value ? DatabaseText(*value, replaced) : "null";
}

bool ServiceCore::SharedCatchUpLocked(const TreePath& record, const CommitResult& moved,
                                      SharedCommitting& held, int attempt) {
  if (attempt >= 3) shared_->ClaimTurn(record);
  // Behind the version the write was committed onto means the store lost
  // writes (a restart without them on disk): only a fresh read says what it
  // has now.
  const bool lost = moved.version < held.on;
  SharedHeldLocked(record, held);
  const auto current = sharedVersions_.find(record);
  if (current == sharedVersions_.end() || lost) {
    SharedReloadLocked(record);
    return true;
  }
  // What the store told while the write was on its way may be all of it.
  if (current->second >= moved.version) return true;
  if (moved.missed) {
    std::uint64_t version = moved.version - moved.missed->size();
    for (const SharedPatch& patch : *moved.missed) {
      if (!SharedApplyLocked(record, ++version, patch)) break;
    }
    return true;
  }
  // Written whole since (compacted): the changes are still on their way
  // here one by one.
  return false;
}

bool ServiceCore::SharedApplyLocked(const TreePath& record, std::uint64_t version,
                                    const SharedPatch& patch) {
  if (const auto committing = sharedCommitting_.find(record);
      committing != sharedCommitting_.end()) {
    committing->second.held.emplace(version, patch);
    return true;
  }
  const auto held = sharedVersions_.find(record);
  // A record this node has not met, or a write it made or read already.
  if (held == sharedVersions_.end() || version <= held->second) return true;
  if (version != held->second + 1) {
    // A change went missing: the record as it is now, told once.
    SharedReloadLocked(record);
    return false;
  }
  std::string error;
  std::optional<TreePath> path = ParsePath(patch.path, error);
  if (path && !Within(*path, record)) error = "it lies outside its record";
  std::optional<StoredValue> value =
      path && error.empty() ? ParseToStored(patch.value, *path, LoadLimits(settings_), error)
                            : std::nullopt;
  if (!value) {
    Log("backend: a change of \"" + JoinPath(record) + "\" from the shared store does not read (" +
        error + "); reading the record again");
    SharedReloadLocked(record);
    return false;
  }
  held->second = version;
  static_cast<void>(SetLocked(*path, std::move(value->value)));
  rules_->Written(tree_, Access{{}, *path, Now()});
  sharedCaughtUp_.notify_all();
  return true;
}

void ServiceCore::OnSharedChange(const SharedChange& change) {
  std::lock_guard lock(treeMutex_);
  SharedApplyLocked(change.record, change.version, change.patch);
}
std::vector<TreePath> ServiceCore::SharedRoundLocked(Housekeeper::TimePoint now) {
  if (!housekeeper_.Due(now)) return {};
  // Long enough to last from one round to the next of a busy node; a node
  // that has died stops counting its accounts as connected after it.
  const auto keep = 3 * settings_.housekeepingInterval + settings_.connectedGrace;
  const std::optional<std::set<std::string>> connected =
      shared_->ShareConnected(sharedNode_, housekeeper_.Connected(now), keep);
  // Without knowing who is connected elsewhere nothing is removed.
  if (!connected || !shared_->HoldHousekeeping(sharedNode_, keep)) {
    sharedKeepsHouse_ = false;
    return {};
  }
  if (!sharedKeepsHouse_) {
    // What this node knew of the records' visits may be from before another
    // node kept the house: every record is given the whole time again.
    housekeeper_.StartAfresh();
    sharedKeepsHouse_ = true;
    Log("backend: this node keeps the house of the shared store now");
  }
  // Also the records that only a node that has died had met.
  std::string error;
  for (const TreePath& record : shared_->Records(error)) {
    if (std::optional<std::string> problem = SharedLoadedLocked(record)) {
      Log("backend: housekeeping cannot read \"" + JoinPath(record) + "\": " + *problem);
    }
  }
  if (!error.empty()) Log("backend: housekeeping cannot list the shared store: " + error);
  return housekeeper_.Run(tree_, *connected, now);
}

void ServiceCore::OnSharedMissed() {
  std::lock_guard lock(treeMutex_);
  std::vector<TreePath> records;
  for (const auto& [record, version] : sharedVersions_) records.push_back(record);
  for (const TreePath& record : records) SharedReloadLocked(record);
}

}  // namespace vesk::services::backend
