#include "services/backend/json_tree.h"

#include <utility>
#include <vector>

#include "services/backend/object_members.h"

namespace vesk::services::backend {

const Json* JsonTree::Find(const TreePath& path) const {
  const Json* node = &root_;
  for (const std::string& key : path) {
    if (!node->is_object()) return nullptr;
    const auto found = node->find(key);
    if (found == node->end()) return nullptr;
    node = &*found;
  }
  return node;
}

Json JsonTree::Set(const TreePath& path, Json stored) {
  Json replaced;
  if (path.empty()) {
    replaced = std::exchange(root_, stored.is_object() ? std::move(stored) : Json::object());
    return replaced;
  }
  // chain[i] is the object holding path[i].
  std::vector<Json*> chain;
  chain.reserve(path.size());
  Json* node = &root_;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    if (!node->is_object()) {
      if (stored.is_null()) return replaced;  // nothing stored below a plain value
      *node = Json::object();
    }
    chain.push_back(node);
    const auto found = node->find(path[i]);
    if (found != node->end()) {
      node = &*found;
    } else if (stored.is_null()) {
      return replaced;
    } else {
      node = &AppendMember(node->get_ref<Json::object_t&>(), path[i], Json::object());
    }
  }
  if (!node->is_object()) {
    if (stored.is_null()) return replaced;
    *node = Json::object();
  }
  chain.push_back(node);
  const auto found = node->find(path.back());
  if (found != node->end()) replaced = std::move(*found);
  if (stored.is_null()) {
    if (found != node->end()) node->erase(found);
  } else if (found != node->end()) {
    *found = std::move(stored);
  } else {
    AppendMember(node->get_ref<Json::object_t&>(), path.back(), std::move(stored));
  }
  for (std::size_t i = chain.size() - 1; i > 0 && chain[i]->empty(); --i) {
    chain[i - 1]->erase(path[i - 1]);
  }
  return replaced;
}

}  // namespace vesk::services::backend
