#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "services/backend/json_tree.h"
#include "services/backend/tree_path.h"

namespace vesk::services::backend {

// Values are kept in a stored form: arrays become objects keyed "0".."n-1",
// and nulls, empty objects and empty arrays are left out, so that a list
// written whole and a list written item by item look the same.

// The stored form of a value to be written at path (null when nothing
// remains to store), or a failure message for a key that is not allowed or
// a value nested too deeply.
std::optional<Json> ToStored(const Json& value, const TreePath& path, std::string& error);

// The same straight from JSON text, without building the value first.
std::optional<Json> ParseToStored(std::string_view text, const TreePath& path, std::string& error);

// What readers get back: an object whose keys are exactly "0".."n-1" (in any
// order) reads as an array.
Json ToClient(const Json& stored);

}  // namespace vesk::services::backend
