#pragma once

#include <nlohmann/json.hpp>

#include "services/backend/tree_path.h"

namespace vesk::services::backend {

using Json = nlohmann::ordered_json;

// The whole database in stored form (see stored_form.h). Not thread-safe;
// the service locks it.
class JsonTree {
 public:
  // The stored value at path, or null when nothing is stored there.
  const Json* Find(const TreePath& path) const;

  // Replaces the subtree at path with stored (null removes it). Objects that
  // end up empty on the way up are removed too. Gives back the subtree it
  // replaced, so the caller can free it outside its lock.
  Json Set(const TreePath& path, Json stored);

 private:
  Json root_ = Json::object();
};

}  // namespace vesk::services::backend
