/*
 * Groups change sinks by tree path and, after a write, gives each affected path one change object
 * shared by its sinks. byPath_ and pathOf_ are two views of the same subscriptions, so Add fills
 * both and Remove clears both. Notify first visits the paths above the write, then the ordered run
 * at or below it, and NotifyPath builds the change and runs or queues the sinks. Values are read
 * from the tree at that moment, so the write must already be in it.
 */
#include "services/backend/subscriptions.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "services/backend/stored_form.h"

namespace vesk::services::backend {

std::uint64_t Subscriptions::Add(TreePath path, Service::ChangeSink sink, bool whole) {
  const std::uint64_t id = nextId_++;
  // Copies path as the map key; the next statement moves it away, so the two must stay in this
  // order.
  byPath_[path].push_back(Entry{id, std::make_shared<Service::ChangeSink>(std::move(sink)), whole});
  pathOf_.emplace(id, std::move(path));
  return id;
}

void Subscriptions::Remove(std::uint64_t id) {
  const auto path = pathOf_.find(id);
  // An id that is unknown or already removed is ignored, so removing twice does no harm.
  if (path == pathOf_.end()) return;
  const auto entries = byPath_.find(path->second);
  std::erase_if(entries->second, [id](const Entry& entry) { return entry.id == id; });
  // Dropping an emptied list keeps byPath_ down to watched paths: Notify builds a change for each
  // path it finds there and returns early once the map is empty.
  if (entries->second.empty()) byPath_.erase(entries);
  pathOf_.erase(path);
}

JsonValue SharedCopy(const Json* stored) {
  return stored ? std::make_shared<const Json>(*stored) : nullptr;
}

std::shared_ptr<const Change> Subscriptions::NotifyPath(const TreePath& path,
                                                        const std::vector<Entry>& entries,
                                                        const JsonTree& tree,
                                                        std::string writtenPath,
                                                        JsonValue writtenValue,
                                                        Deliveries* deferred) const {
  // The subtree's client form is built only when a subscriber takes it.
  const bool whole = std::any_of(entries.begin(), entries.end(),
                                 [](const Entry& entry) { return entry.whole; });
  const Json* stored = whole ? tree.Find(path) : nullptr;
  // One whole entry is enough for all sinks at this path to share the owning change, including
  // those that asked only for what was written. A path with nothing stored is passed as nullopt.
  const std::shared_ptr<const Change> change =
      whole ? Change::Owning(stored ? std::optional<Json>(ToClient(*stored)) : std::nullopt,
                             std::move(writtenPath), std::move(writtenValue))
            : Change::WrittenOnly(std::move(writtenPath), std::move(writtenValue));
  // Without deferred, sinks run while this list is being walked, so a sink must not add or remove
  // subscriptions at this path during its call.
  for (const Entry& entry : entries) {
    if (deferred) {
      deferred->emplace_back(entry.sink, change);
    } else {
      (*entry.sink)(change);
    }
  }
  return change;
}

std::shared_ptr<const Change> Subscriptions::Notify(const TreePath& written, const JsonTree& tree,
                                                    const TreePath& record,
                                                    Deliveries* deferred,
                                                    std::optional<JsonValue> atWritten) const {
  std::shared_ptr<const Change> ofRecord;
  auto notify = [&](const TreePath& path, const std::vector<Entry>& entries,
                    std::string writtenPath, JsonValue writtenValue) {
    std::shared_ptr<const Change> change =
        NotifyPath(path, entries, tree, std::move(writtenPath), std::move(writtenValue), deferred);
    if (path == record) ofRecord = std::move(change);
  };
  if (byPath_.empty()) return ofRecord;
  // What the write left at its path, copied once for every subscription at
  // or above it.
  auto writtenValue = [&] {
    // The optional being set, not the pointer inside it, marks the copy as made, so a null left by
    // a deletion is not looked up again.
    if (!atWritten) atWritten = SharedCopy(tree.Find(written));
    return *atWritten;
  };
  TreePath above;
  // Stops short of the full path, which the next loop handles. For a write at a/b/c, the root gets
  // "a/b/c", a gets "b/c" and a/b gets "c".
  for (std::size_t i = 0; i < written.size(); ++i) {
    const auto found = byPath_.find(above);
    if (found != byPath_.end()) {
      const TreePath below(written.begin() + static_cast<std::ptrdiff_t>(i), written.end());
      notify(found->first, found->second, JoinPath(below), writtenValue());
    }
    above.push_back(written[i]);
  }
  // Vectors compare key by key, so the run starts at the written path or the first one beneath it
  // and ends at the first path lacking that prefix: for a/b it takes a/b and a/b/c and stops at
  // a/c. The size test must come before std::equal, which reads written.size() keys from the
  // candidate.
  for (auto it = byPath_.lower_bound(written);
       it != byPath_.end() && it->first.size() >= written.size() &&
       std::equal(written.begin(), written.end(), it->first.begin());
       ++it) {
    // At the written path, or below it: then the write replaced the whole
    // subtree there.
    notify(it->first, it->second, "",
           it->first.size() == written.size() ? writtenValue() : SharedCopy(tree.Find(it->first)));
  }
  return ofRecord;
}

}  // namespace vesk::services::backend
