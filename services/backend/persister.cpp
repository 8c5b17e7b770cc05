/*
 * Gathers marks of changed records and analytics events under mutex_ and writes them in batches
 * from one thread of its own. Run swaps the gathered marks out, lets WriteBatch turn them into
 * text and hand them to the store with the mutex released, then takes it again to record the
 * outcome. A refused batch is merged back by KeepForRetry and tried again later. WhenStored relies
 * on two counters: marked_ rises with each mark, and stored_ takes the value marked_ had when an
 * accepted batch was taken.
 */
#include "services/backend/persister.h"

#include <exception>
#include <iterator>
#include <utility>

#include "services/backend/stored_form.h"

namespace vesk::services::backend {

Persister::Persister(Store& store, RecordText recordText, Options options)
    : store_(store), recordText_(std::move(recordText)), options_(std::move(options)) {
  thread_ = std::thread([this] { Run(); });
}

Persister::~Persister() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Run makes an attempt with what is left before it ends. Only then are the remaining waiters
  // told false, and with the thread gone waiters_ needs no lock.
  thread_.join();
  for (const Waiter& waiter : waiters_) waiter.done(false);
}

// A record is named by the first two parts of a path: gameRooms, r1, state belongs to gameRooms,
// r1. A path of one part is its own record.
TreePath Persister::RecordOf(const TreePath& path) {
  return TreePath(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min<std::size_t>(path.size(), 2)));
}

// Call with mutex_ held and before the mark is added, as it tells the first mark by both
// collections still being empty. Only that one has to wake the thread; later ones join the batch
// already waiting.
bool Persister::CountMarkLocked() {
  const bool first = dirty_.empty() && events_.empty();
  ++marked_;
  return first;
}

std::shared_ptr<const Change> Persister::MarkDirty(const TreePath& path,
                                                   std::shared_ptr<const Change> latest) {
  if (path.empty()) return nullptr;
  bool first = false;
  std::shared_ptr<const Change> superseded;
  {
    std::lock_guard lock(mutex_);
    first = CountMarkLocked();
    superseded = dirty_[RecordOf(path)].MakeWhole(std::move(latest));
  }
  if (first) wake_.notify_one();
  return superseded;
}

void Persister::MarkPatched(const TreePath& path, JsonValue left) {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    first = CountMarkLocked();
    Dirt& dirt = dirty_[RecordOf(path)];
    if (!dirt.whole) {
      dirt.patches.emplace_back(path, std::move(left));
    } else {
      // Its value as an earlier write left it is out of date: the tree has
      // it all by the time the batch is taken.
      dirt.MakeWhole();
    }
  }
  if (first) wake_.notify_one();
}

void Persister::Compact(const std::vector<TreePath>& records) {
  if (records.empty()) return;
  {
    std::lock_guard lock(mutex_);
    // Used as keys unchanged, so they must already have the form RecordOf gives.
    for (const TreePath& record : records) {
      CountMarkLocked();
      dirty_[record].MakeWhole();
    }
  }
  wake_.notify_one();
}

void Persister::Append(AnalyticsEvent event) {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    first = CountMarkLocked();
    events_.push_back(std::move(event));
  }
  if (first) wake_.notify_one();
}

bool Persister::Flush() {
  std::unique_lock lock(mutex_);
  // The attempts that began before this call may not hold all it asks for.
  const std::uint64_t before = attempts_ + (writing_ ? 1 : 0);
  hurry_ = true;
  wake_.notify_one();
  // Ends when all is written, or when an attempt begun after the call was refused. With attempts_
  // at 5 and one running, before is 6: the running one ends as 6 and does not count, the next ends
  // as 7 and does.
  written_.wait(lock, [&] {
    return !writing_ && ((dirty_.empty() && events_.empty()) || (failure_ && attempts_ > before));
  });
  return dirty_.empty() && events_.empty();
}

Task<void> Persister::Stored() {
  Promise<void> done;
  Task<void> task = done.GetTask();
  // A promise dropped unset (the persister went first) ends as cancelled.
  WhenStored([done](bool stored) {
    if (stored) done.SetValue();
  });
  return task;
}

void Persister::WhenStored(std::function<void(bool stored)> done) {
  {
    std::lock_guard lock(mutex_);
    // With marked_ at 7 and stored_ at 5, done waits for an accepted batch that was taken at 7 or
    // later. Otherwise it runs at once on the caller's thread, after the lock is released, so that
    // it may call back in.
    if (stored_ < marked_) {
      waiters_.push_back(Waiter{marked_, std::move(done)});
      return;
    }
  }
  done(true);
}

std::optional<std::string> Persister::Failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void Persister::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !dirty_.empty() || !events_.empty(); });
    if (dirty_.empty() && events_.empty()) return;  // stopping with nothing left
    // Let the marks of a burst of writes gather into one batch; after a
    // refusal, give the database time.
    wake_.wait_for(lock, failure_ ? options_.retryDelay : options_.delay,
                   [this] { return stopping_ || hurry_; });
    // One attempt answers the flushes that asked so far; a refused batch
    // then waits again, so that a flush hears of it.
    hurry_ = false;
    Dirty dirty;
    dirty.swap(dirty_);
    std::vector<AnalyticsEvent> events;
    events.swap(events_);
    // A refused batch goes back with what came meanwhile, so the next one
    // that gets through holds everything marked up to now.
    const std::uint64_t batchMarked = marked_;
    // Tells Flush that a batch is out, as dirty_ and events_ may look empty meanwhile.
    writing_ = true;
    lock.unlock();
    std::map<TreePath, InFile> written;
    std::optional<std::string> failure = WriteBatch(dirty, events, written);
    lock.lock();
    writing_ = false;
    ++attempts_;
    if (!failure) {
      // The sizes are taken over only now: a refused batch is prepared again, and its patches
      // would otherwise be counted twice.
      for (const auto& [record, dirt] : dirty) {
        if (const auto now = written.find(record); now != written.end()) {
          inFile_.insert_or_assign(record, now->second);
        } else {
          inFile_.erase(record);
        }
      }
      stored_ = batchMarked;
      EndStoredWaits(lock);
    }
    if (failure && stopping_) {
      KeepForRetry(std::move(dirty), std::move(events));
      options_.log("backend store: " + std::to_string(dirty_.size()) + " changed records and " +
                   std::to_string(events_.size()) + " events are lost: " + *failure);
      written_.notify_all();
      return;
    }
    if (failure) {
      // Logged once when the refusals begin; later ones only replace the reason.
      if (!failure_) {
        options_.log(
            "backend store: changes kept to be written again, and writes refused until "
            "they are: " +
            *failure);
      }
      failure_ = std::move(failure);
      failing_.store(true, std::memory_order_release);
      KeepForRetry(std::move(dirty), std::move(events));
    } else if (failure_) {
      options_.log("backend store: the database is written again, with the changes kept");
      failure_.reset();
      failing_.store(false, std::memory_order_release);
    }
    written_.notify_all();
  }
}

void Persister::EndStoredWaits(std::unique_lock<std::mutex>& lock) {
  std::vector<Waiter> ended, waiting;
  for (Waiter& waiter : waiters_) {
    (waiter.marked <= stored_ ? ended : waiting).push_back(std::move(waiter));
  }
  waiters_.swap(waiting);
  if (ended.empty()) return;
  // Their handlers run unlocked: they may mark or ask again.
  lock.unlock();
  for (const Waiter& waiter : ended) waiter.done(true);
  // The handlers are also destroyed unlocked, as what they hold may run code of its own when
  // freed.
  ended.clear();
  lock.lock();
}

void Persister::KeepForRetry(Dirty dirty, std::vector<AnalyticsEvent> events) {
  for (auto& [record, kept] : dirty) {
    // try_emplace leaves kept untouched when the record has newer marks, so it can still be merged
    // below. Newer marks that are whole win outright.
    const auto [newer, fresh] = dirty_.try_emplace(record, std::move(kept));
    if (fresh || newer->second.whole) continue;
    Dirt& dirt = newer->second;
    if (kept.whole) {
      // The kept whole value is older than the patches made since.
      dirt.MakeWhole();
    } else {
      // Older patches go first: if the kept one sets a value to 1 and the newer one to 2, the
      // order 1, 2 ends with 2.
      dirt.patches.insert(dirt.patches.begin(), std::make_move_iterator(kept.patches.begin()),
                          std::make_move_iterator(kept.patches.end()));
    }
  }
  events.insert(events.end(), std::make_move_iterator(events_.begin()),
                std::make_move_iterator(events_.end()));
  events_ = std::move(events);
}

std::optional<std::string> Persister::WriteBatch(Dirty& dirty,
                                                 const std::vector<AnalyticsEvent>& events,
                                                 std::map<TreePath, InFile>& written) {
  try {
    std::vector<RecordChange> changes;
    changes.reserve(dirty.size());
    auto textOf = [this](const Json& value, const TreePath& at) {
      bool replaced = false;
      std::string text = DatabaseText(value, replaced);
      if (replaced) {
        options_.log("backend store: " + JoinPath(at) +
                     " held text that is not UTF-8; stored with replacement characters");
      }
      return text;
    };
    for (auto& [record, dirt] : dirty) {
      RecordChange change{JoinPath(record), std::nullopt, record.size() == 1, {}};
      const auto known = inFile_.find(record);
      InFile now = known == inFile_.end() ? InFile{} : known->second;
      if (!dirt.whole) {
        for (const auto& [path, left] : dirt.patches) {
          change.patches.push_back(RecordPatch{
              JoinPath(path), left ? std::optional(textOf(*left, path)) : std::nullopt});
          now.patchBytes +=
              change.patches.back().path.size() + (left ? change.patches.back().value->size() : 0);
        }
        now.patches += dirt.patches.size();
        // Both must hold: a record of 2000 bytes goes on being patched until its patches hold 2000
        // bytes too, even past kPatchesPerRecord patches.
        if (now.patches >= kPatchesPerRecord && now.patchBytes >= now.wholeBytes) {
          dirt.MakeWhole();
          change.patches.clear();
        }
      }
      if (dirt.whole) {
        // With no latest, recordText_ gives the text; a latest with a value is turned into text
        // here; a latest without one leaves change.value empty, which means the record is gone.
        if (!dirt.latest) {
          change.value = recordText_(record);
        } else if (const JsonValue& value = dirt.latest->Value()) {
          change.value = textOf(*value, record);
        }
        now = InFile{change.value ? change.value->size() : 0, 0, 0};
      }
      // A record gone is forgotten.
      if (!dirt.whole || change.value) written.emplace(record, now);
      changes.push_back(std::move(change));
    }
    return store_.WriteBatch(changes, events);
  } catch (const std::exception& error) {
    // Out of memory, most likely: the batch is kept like any refused one.
    return std::string("cannot prepare a batch: ") + error.what();
  }
}

}  // namespace vesk::services::backend
