#include "services/backend/record_sizes.h"

#include "services/backend/json_text_size.h"

namespace vesk::services::backend {

namespace {

using Keys = TreePath::const_iterator;

// The size of objects nested along keys with a value of storedSize at the
// end: what a write makes where nothing (or a plain value) stood.
std::size_t ChainSize(Keys key, Keys end, std::size_t storedSize) {
  std::size_t size = storedSize;
  for (Keys at = end; at != key;) size += 1 + MemberTextSize(*--at);
  return size;
}

// The size of record after stored (not null: a removal needs no check)
// replaces the subtree at keys below it, from its size before, as
// JsonTree::Set reshapes it: only the path is walked, and the subtree the
// write replaces.
std::size_t SizeAfter(const Json& record, std::size_t before, Keys key, Keys end,
                      std::size_t storedSize) {
  const Json* node = &record;
  for (Keys at = key; at != end; ++at) {
    // A plain value in the way gives way to the objects the path needs.
    if (!node->is_object()) return before - JsonTextSize(*node) + ChainSize(at, end, storedSize);
    const auto found = node->find(*at);
    if (found == node->end()) {
      return before + MemberTextSize(*at) + ChainSize(at + 1, end, storedSize);
    }
    node = &*found;
  }
  return before - JsonTextSize(*node) + storedSize;
}

std::string Refusal(const TreePath& path, const TreePath& record, std::size_t size,
                    std::size_t limit) {
  return "Write refused at \"" + JoinPath(path) + "\": " + JoinPath(record) + " would hold " +
         std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
         " bytes one record may hold";
}

}  // namespace

std::variant<RecordSizes::Update, std::string> RecordSizes::Check(const JsonTree& tree,
                                                                  const TreePath& path,
                                                                  const Json& stored,
                                                                  std::size_t storedSize,
                                                                  std::size_t limit) {
  Update update;
  if (path.size() == 2) {
    if (storedSize > limit) return Refusal(path, path, storedSize, limit);
    update.record = storedSize;
    return update;
  }
  if (path.size() > 2) {
    // A removal below a record never makes it larger.
    if (stored.is_null()) return update;
    // What the write can add at most: its value, and the objects that hold
    // it should none of them be there yet.
    const std::size_t most = ChainSize(path.begin() + 2, path.end(), storedSize);
    const auto top = sizes_.find(path[0]);
    if (top != sizes_.end()) {
      const auto known = top->second.find(path[1]);
      if (known != top->second.end() && known->second <= limit && most <= limit - known->second) {
        update.record = known->second + most;
        return update;
      }
    }
    // Measured: a record not written since the start, or one this write
    // may take past its limit.
    const TreePath record(path.begin(), path.begin() + 2);
    std::size_t after = most;
    if (const Json* value = tree.Find(record)) {
      const std::size_t before = JsonTextSize(*value);
      Set(path[0], path[1], before);
      after = SizeAfter(*value, before, path.begin() + 2, path.end(), storedSize);
    }
    if (after > limit) return Refusal(path, record, after, limit);
    update.record = after;
    return update;
  }

  // A top-level key or the root: every record is in the value written.
  std::optional<std::string> refused;
  auto measure = [&](const std::string& key, const Json& value) {
    if (!value.is_object()) {
      if (const std::size_t size = JsonTextSize(value); size > limit)
        refused = Refusal(path, {key}, size, limit);
      return;
    }
    for (const auto& [childKey, child] : value.items()) {
      TreePath record{key, childKey};
      const std::size_t size = JsonTextSize(child);
      if (size > limit) {
        refused = Refusal(path, record, size, limit);
        return;
      }
      update.records.emplace_back(std::move(record), size);
    }
  };
  if (path.size() == 1) {
    measure(path[0], stored);
  } else if (stored.is_object()) {
    for (const auto& [key, value] : stored.items()) {
      measure(key, value);
      if (refused) break;
    }
  }
  if (refused) return std::move(*refused);
  return update;
}

void RecordSizes::Apply(const TreePath& path, Update update) {
  if (path.size() >= 2) {
    if (update.record) Set(path[0], path[1], *update.record);
    return;
  }
  Forget(path);
  for (auto& [record, size] : update.records) Set(record[0], record[1], size);
}

void RecordSizes::Set(const std::string& top, const std::string& key, std::size_t size) {
  if (size > 0) {
    sizes_[top].insert_or_assign(key, size);
    return;
  }
  const auto found = sizes_.find(top);
  if (found == sizes_.end()) return;
  found->second.erase(key);
  if (found->second.empty()) sizes_.erase(found);
}

void RecordSizes::Forget(const TreePath& path) {
  if (path.empty()) {
    sizes_.clear();
  } else if (path.size() == 1) {
    sizes_.erase(path[0]);
  } else {
    Set(path[0], path[1], 0);
  }
}

}  // namespace vesk::services::backend
