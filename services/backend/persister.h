#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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
// tree again.
class Persister {
 public:
  // The current JSON text of a record, or none when it is gone. Called on
  // the persister's thread; it locks the tree itself.
  using RecordText = std::function<std::optional<std::string>(const TreePath& record)>;

  Persister(Store& store, RecordText recordText, std::chrono::milliseconds delay);
  // Writes what is left, then stops.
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
  void Append(AnalyticsEvent event);

  // Blocks until everything marked or appended so far is written.
  void Flush();

 private:
  void Run();
  using Dirty = std::map<TreePath, std::shared_ptr<const Change>>;
  void WriteBatch(const Dirty& dirty, const std::vector<AnalyticsEvent>& events);

  Store& store_;
  RecordText recordText_;
  const std::chrono::milliseconds delay_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  Dirty dirty_;
  std::vector<AnalyticsEvent> events_;
  bool writing_ = false;
  bool hurry_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vesk::services::backend
