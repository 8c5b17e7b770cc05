#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "services/backend/json_tree.h"
#include "services/backend/tree_path.h"

namespace vesk::services::backend {

// The access rules of the database, for a signed-in account uid. Each check
// gives nothing when the operation may go ahead, else the failure text
// (which holds "Permission denied").

std::optional<std::string> CheckRead(std::string_view uid, const TreePath& path);

// stored is the value to be written in stored form; null for a removal.
std::optional<std::string> CheckWrite(const JsonTree& tree, std::string_view uid,
                                      const TreePath& path, const Json& stored);

}  // namespace vesk::services::backend
