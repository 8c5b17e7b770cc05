#include "services/backend/persister.h"

#include <utility>

#include "services/backend/stored_form.h"

namespace vesk::services::backend {

Persister::Persister(Store& store, RecordText recordText, std::chrono::milliseconds delay)
    : store_(store), recordText_(std::move(recordText)), delay_(delay) {
  thread_ = std::thread([this] { Run(); });
}

Persister::~Persister() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

TreePath Persister::RecordOf(const TreePath& path) {
  return TreePath(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min<std::size_t>(path.size(), 2)));
}

std::shared_ptr<const Change> Persister::MarkDirty(const TreePath& path,
                                                   std::shared_ptr<const Change> latest) {
  if (path.empty()) return nullptr;
  TreePath record = RecordOf(path);
  bool first = false;
  std::shared_ptr<const Change> superseded;
  {
    std::lock_guard lock(mutex_);
    first = dirty_.empty() && events_.empty();
    std::shared_ptr<const Change>& entry = dirty_[std::move(record)];
    superseded = std::exchange(entry, std::move(latest));
  }
  if (first) wake_.notify_one();
  return superseded;
}

void Persister::Append(AnalyticsEvent event) {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    first = dirty_.empty() && events_.empty();
    events_.push_back(std::move(event));
  }
  if (first) wake_.notify_one();
}

void Persister::Flush() {
  std::unique_lock lock(mutex_);
  hurry_ = true;
  wake_.notify_one();
  written_.wait(lock, [this] { return dirty_.empty() && events_.empty() && !writing_; });
  hurry_ = false;
}

void Persister::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !dirty_.empty() || !events_.empty(); });
    if (dirty_.empty() && events_.empty()) return;  // stopping with nothing left
    // Let the marks of a burst of writes gather into one batch.
    wake_.wait_for(lock, delay_, [this] { return stopping_ || hurry_; });
    Dirty dirty;
    dirty.swap(dirty_);
    std::vector<AnalyticsEvent> events;
    events.swap(events_);
    writing_ = true;
    lock.unlock();
    WriteBatch(dirty, events);
    lock.lock();
    writing_ = false;
    written_.notify_all();
  }
}

void Persister::WriteBatch(const Dirty& dirty, const std::vector<AnalyticsEvent>& events) {
  std::vector<RecordChange> changes;
  changes.reserve(dirty.size());
  for (const auto& [record, latest] : dirty) {
    std::optional<std::string> text;
    if (!latest) {
      text = recordText_(record);
    } else if (const JsonValue& value = latest->Value()) {
      // Never throws here: the checks at the door keep such text out.
      bool replaced = false;
      text = DatabaseText(*value, replaced);
    }
    changes.push_back(RecordChange{JoinPath(record), std::move(text), record.size() == 1});
  }
  store_.WriteBatch(changes, events);
}

}  // namespace vesk::services::backend
