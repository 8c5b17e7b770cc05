#include "services/backend/subscriptions.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "services/backend/stored_form.h"

namespace vesk::services::backend {

std::uint64_t Subscriptions::Add(TreePath path, Service::ChangeSink sink) {
  const std::uint64_t id = nextId_++;
  byPath_[path].push_back(Entry{id, std::move(sink)});
  pathOf_.emplace(id, std::move(path));
  return id;
}

void Subscriptions::Remove(std::uint64_t id) {
  const auto path = pathOf_.find(id);
  if (path == pathOf_.end()) return;
  const auto entries = byPath_.find(path->second);
  std::erase_if(entries->second, [id](const Entry& entry) { return entry.id == id; });
  if (entries->second.empty()) byPath_.erase(entries);
  pathOf_.erase(path);
}

std::shared_ptr<const Change> Subscriptions::NotifyPath(const TreePath& path,
                                                        const std::vector<Entry>& entries,
                                                        const JsonTree& tree) const {
  const Json* stored = tree.Find(path);
  const std::shared_ptr<const Change> change =
      Change::Owning(stored ? std::optional<Json>(ToClient(*stored)) : std::nullopt);
  for (const Entry& entry : entries) entry.sink(change);
  return change;
}

std::shared_ptr<const Change> Subscriptions::Notify(const TreePath& written, const JsonTree& tree,
                                                    const TreePath& record) const {
  std::shared_ptr<const Change> ofRecord;
  auto notify = [&](const TreePath& path, const std::vector<Entry>& entries) {
    std::shared_ptr<const Change> change = NotifyPath(path, entries, tree);
    if (path == record) ofRecord = std::move(change);
  };
  if (byPath_.empty()) return ofRecord;
  TreePath above;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const auto found = byPath_.find(above);
    if (found != byPath_.end()) notify(found->first, found->second);
    above.push_back(written[i]);
  }
  for (auto it = byPath_.lower_bound(written);
       it != byPath_.end() && it->first.size() >= written.size() &&
       std::equal(written.begin(), written.end(), it->first.begin());
       ++it) {
    notify(it->first, it->second);
  }
  return ofRecord;
}

}  // namespace vesk::services::backend
