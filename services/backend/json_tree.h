#pragma once

#include <cstddef>

#include <nlohmann/json.hpp>

#include "services/backend/member_index.h"
#include "services/backend/tree_path.h"

namespace vesk::services::backend {

using Json = nlohmann::ordered_json;

// The whole database in stored form (see stored_form.h). Not thread-safe;
// the service locks it.
//
// Objects keep their members in the order they were added, which is the
// order readers and the database file get them in. Objects with many
// members (gameRooms holds every room) also get an index of where each
// member is (see MemberIndex), so that finding a key among them does not
// read them all.
class JsonTree {
 public:
  JsonTree() = default;
  // Objects are indexed from indexFrom members: tests compare trees that
  // index early with trees that never do.
  explicit JsonTree(std::size_t indexFrom) : indexFrom_(indexFrom) {}

  // The stored value at path, or null when nothing is stored there.
  const Json* Find(const TreePath& path) const;

  // Replaces the subtree at path with stored (null removes it). Objects that
  // end up empty on the way up are removed too. Gives back the subtree it
  // replaced, so the caller can free it outside its lock.
  Json Set(const TreePath& path, Json stored);

 private:
  Json root_ = Json::object();
  // The root's index: it always has one, often empty.
  MemberIndex index_;
  std::size_t indexFrom_ = MemberIndex::kIndexFrom;
};

}  // namespace vesk::services::backend
