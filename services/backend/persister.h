#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "async/task.h"
#include "services/backend/change.h"
#include "services/backend/store.h"
#include "services/backend/tree_path.h"

namespace vesk::services::backend {

// Writes the tree behind the writers' backs: a write only marks its
// top-level record dirty (a room, a profile, a top-level value); a thread
// collects the marks for up to `delay`, takes each dirty record's current
// text and writes the batch, with the analytics events, in one transaction.
// So a write never waits for the disk, and a record changed many times in a
// batch is written once. When the write's notifications already hold the
// record's new value, that value is written instead, without touching the
// tree again. A write below a record (a move in a room's log) is stored as
// a patch row of its own instead, and the record is written whole again
// once the file holds kPatchesPerRecord of them that weigh as much as the
// record did when it was last written whole: so a move costs the disk
// about twice what it weighs however large its room has grown, a start-up
// replays at most a record's weight of patches, and records that grow at
// the same pace are not all rewritten in the same batch.
//
// A batch the database refuses is kept and retried, every retryDelay or at
// a Flush; until one gets through, Failure() says why (the service refuses
// writes meanwhile), and the first refusal and the recovery are logged.
// Nothing throws on the persister's thread.
class Persister {
 public:
  // The current JSON text of a record, or none when it is gone. Called on
  // the persister's thread; it locks the tree itself.
  using RecordText = std::function<std::optional<std::string>(const TreePath& record)>;

  struct Options {
    std::chrono::milliseconds delay;
    std::chrono::milliseconds retryDelay;
    std::function<void(std::string_view)> log;
  };

  Persister(Store& store, RecordText recordText, Options options);
  // Writes what is left (once more if the database refuses it; what is then
  // lost is logged), then stops.
  ~Persister();
  Persister(const Persister&) = delete;
  Persister& operator=(const Persister&) = delete;

  // The record a write at path changes: its first two keys, or its only key.
  static TreePath RecordOf(const TreePath& path);

  // latest: the change this write made at its record (its value right
  // after the write, null when it is gone), when the writer has one at hand;
  // its value is taken on the persister's thread, after the devices had
  // their turn with it. Without it the tree is read later. Gives back the
  // change it supersedes, which may hold the last copy of a whole room, for
  // the writer to free once its notifications are out.
  [[nodiscard]] std::shared_ptr<const Change> MarkDirty(
      const TreePath& path, std::shared_ptr<const Change> latest = nullptr);
  // A write strictly below its record, with what it left at path (stored
  // form; null when nothing is left): stored as a patch of its own, so a
  // move costs the disk what the move weighs, not what its room weighs. A
  // record written whole in the same batch, or whose patches in the file
  // would pass both bounds above, is written whole instead.
  void MarkPatched(const TreePath& path, JsonValue left);
  static constexpr std::size_t kPatchesPerRecord = 32;
  // Records the file holds patches of, at start-up: each is written whole
  // with the first batch, so patches never pile up across restarts.
  void Compact(const std::vector<TreePath>& records);
  void Append(AnalyticsEvent event);

  // Blocks until everything marked or appended so far is written, or one
  // more attempt has failed; false when something is still unwritten.
  bool Flush();
  // Ends once everything marked or appended so far is in the file: on the
  // persister's thread when the batch holding the last of it is committed
  // (it waits for that batch like any mark), at once when nothing is
  // waiting. A refused batch keeps it waiting until the batch gets
  // through; when the persister goes away first, it ends as cancelled.
  Task<void> Stored();
  // The same for done, without a task: done(true) on those terms, in the
  // order asked; done(false) when the persister goes away first.
  void WhenStored(std::function<void(bool stored)> done);

  // Why the last batch could not be written, while it waits for a retry.
  std::optional<std::string> Failure() const;
  bool Failing() const { return failing_.load(std::memory_order_acquire); }

 private:
  void Run();
  // What a batch writes of one record: the whole record (from latest, or
  // from the tree when there is none), or only patches.
  struct Dirt {
    bool whole = false;
    std::shared_ptr<const Change> latest;
    std::vector<std::pair<TreePath, JsonValue>> patches;
    // Written whole from then on; gives back the latest it held.
    std::shared_ptr<const Change> MakeWhole(std::shared_ptr<const Change> newLatest = nullptr) {
      whole = true;
      patches.clear();
      return std::exchange(latest, std::move(newLatest));
    }
  };
  using Dirty = std::map<TreePath, Dirt>;
  // What the file holds of a record: the size of its row when it was last
  // written whole (0 when this run has not written it), and its patch rows
  // since. The persister's thread's own.
  struct InFile {
    std::size_t wholeBytes = 0;
    std::size_t patches = 0;
    std::size_t patchBytes = 0;
  };
  // Gives why the batch was not written, or none. Patches that would make
  // their record's too many are turned into its whole value in dirty, so
  // that a refused batch is kept as it was tried; written holds what the
  // file will hold of each record once it is committed.
  std::optional<std::string> WriteBatch(Dirty& dirty, const std::vector<AnalyticsEvent>& events,
                                        std::map<TreePath, InFile>& written);
  // Under lock (of mutex_, released meanwhile): ends the Stored() waits that
  // the file now holds.
  void EndStoredWaits(std::unique_lock<std::mutex>& lock);
  // Under mutex_: counts a mark; whether it is the first of a batch.
  bool CountMarkLocked();
  // Under mutex_: a refused batch goes back to be written with the marks
  // made since (a newer mark of a record wins; patches keep their order).
  void KeepForRetry(Dirty dirty, std::vector<AnalyticsEvent> events);

  Store& store_;
  RecordText recordText_;
  const Options options_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  Dirty dirty_;
  // By record, for those that had a patch or a whole write in this run.
  std::map<TreePath, InFile> inFile_;
  std::vector<AnalyticsEvent> events_;
  bool writing_ = false;
  bool hurry_ = false;
  bool stopping_ = false;
  // Attempts made so far, so that a Flush knows one was made after it asked.
  std::uint64_t attempts_ = 0;
  // Marks and events counted as they come, and how many of them the file
  // holds: a Stored() waits for the count at its call.
  std::uint64_t marked_ = 0;
  std::uint64_t stored_ = 0;
  struct Waiter {
    std::uint64_t marked;
    std::function<void(bool stored)> done;
  };
  std::vector<Waiter> waiters_;
  std::optional<std::string> failure_;
  std::atomic<bool> failing_{false};
  std::thread thread_;
};

}  // namespace vesk::services::backend
