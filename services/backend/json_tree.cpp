#include "services/backend/json_tree.h"

#include <memory>
#include <utility>
#include <vector>

#include "services/backend/object_members.h"

namespace vesk::services::backend {

namespace {

using Members = MemberIndex::Members;

template <class Index>
MemberIndex::Slot<Index> Look(Index* index, const Members& members, const std::string& key) {
  if (index) return index->Look(members, key);
  return {MemberIndex::Scan(members, key), nullptr};
}

}  // namespace

const Json* JsonTree::Find(const TreePath& path) const {
  const Json* node = &root_;
  const MemberIndex* index = &index_;
  for (const std::string& key : path) {
    if (!node->is_object()) return nullptr;
    const Members& members = node->get_ref<const Json::object_t&>();
    const MemberIndex::Slot<const MemberIndex> slot = Look(index, members, key);
    if (slot.position == members.size()) return nullptr;
    node = &members[slot.position].second;
    index = slot.below;
  }
  return node;
}

Json JsonTree::Set(const TreePath& path, Json stored) {
  Json replaced;
  if (path.empty()) {
    replaced = std::exchange(root_, stored.is_object() ? std::move(stored) : Json::object());
    std::unique_ptr<MemberIndex> index = MemberIndex::For(root_, indexFrom_);
    index_ = index ? std::move(*index) : MemberIndex();
    return replaced;
  }
  // chain[i] is the object holding path[i], with its index (null while it
  // has none) and where path[i] is among its members (past them when it is
  // not there yet).
  struct Level {
    Json* object;
    MemberIndex* index;
    std::size_t position;
  };
  std::vector<Level> chain;
  chain.reserve(path.size());
  // The index of chain[i], made, with those of the levels above it that
  // have none, when it has none yet. The root always has one.
  auto indexOf = [&](std::size_t i) -> MemberIndex& {
    std::size_t from = i;
    while (chain[from].index == nullptr) --from;
    for (; from < i; ++from) chain[from + 1].index = &chain[from].index->Below(path[from]);
    return *chain[i].index;
  };
  // Adds key at the end of chain[i]'s object.
  auto append = [&](std::size_t i, const std::string& key, Json value) -> Json& {
    Json::object_t& object = chain[i].object->get_ref<Json::object_t&>();
    Json& added = AppendMember(object, key, std::move(value));
    chain[i].position = object.size() - 1;
    if (chain[i].index != nullptr || object.size() >= indexFrom_) {
      indexOf(i).Appended(object, indexFrom_);
    }
    return added;
  };

  Json* node = &root_;
  MemberIndex* index = &index_;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (!node->is_object()) {
      if (stored.is_null()) return replaced;  // nothing stored below a plain value
      *node = Json::object();
    }
    Members& members = node->get_ref<Json::object_t&>();
    const MemberIndex::Slot<MemberIndex> slot = Look(index, members, path[i]);
    chain.push_back({node, index, slot.position});
    if (i + 1 == path.size()) break;
    if (slot.position < members.size()) {
      node = &members[slot.position].second;
      index = slot.below;
    } else if (stored.is_null()) {
      return replaced;
    } else {
      node = &append(i, path[i], Json::object());
      index = nullptr;
    }
  }

  const std::size_t last = chain.size() - 1;
  Json::object_t& object = chain[last].object->get_ref<Json::object_t&>();
  const std::size_t position = chain[last].position;
  const bool present = position < object.size();
  if (present) replaced = std::move(object.begin()[position].second);
  if (stored.is_null()) {
    if (present) {
      object.erase(object.begin() + position);
      if (chain[last].index != nullptr) {
        chain[last].index->Erased(object, position, path.back(), indexFrom_);
      }
    }
  } else {
    std::unique_ptr<MemberIndex> below = MemberIndex::For(stored, indexFrom_);
    if (present) {
      object.begin()[position].second = std::move(stored);
    } else {
      append(last, path.back(), std::move(stored));
    }
    // The value replaced took its index along.
    if (below != nullptr) {
      indexOf(last).SetBelow(path.back(), std::move(below));
    } else if (present && chain[last].index != nullptr) {
      chain[last].index->SetBelow(path.back(), nullptr);
    }
  }

  std::size_t i = last;
  for (; i > 0 && chain[i].object->empty(); --i) {
    Level& parent = chain[i - 1];
    Json::object_t& holder = parent.object->get_ref<Json::object_t&>();
    holder.erase(holder.begin() + parent.position);
    if (parent.index != nullptr) {
      parent.index->Erased(holder, parent.position, path[i - 1], indexFrom_);
    }
  }
  // An index left with nothing to say is dropped, and so on upwards.
  for (; i > 0 && chain[i].index != nullptr && chain[i].index->Empty(); --i) {
    chain[i - 1].index->SetBelow(path[i - 1], nullptr);
  }
  return replaced;
}

}  // namespace vesk::services::backend
