#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "services/backend/json_tree.h"
#include "services/backend/tree_path.h"
#include "services/backend/value_limits.h"

namespace vesk::services::backend {

// Values are kept in a stored form: arrays become objects keyed "0".."n-1",
// and nulls, empty objects and empty arrays are left out, so that a list
// written whole and a list written item by item look the same.

// A value in stored form and what its JSON text takes (JsonTextSize),
// counted as it was built.
struct StoredValue {
  Json value;
  std::size_t size = 0;
};

// The stored form of a value to be written at path (null when nothing
// remains to store), or a failure message for a key that is not allowed,
// text that is not valid UTF-8, a value nested deeper than limits.depth or
// larger than limits.writeBytes.
std::optional<StoredValue> ToStored(const Json& value, const TreePath& path,
                                    const ValueLimits& limits, std::string& error);

// The same straight from JSON text, without building the value first.
std::optional<StoredValue> ParseToStored(std::string_view text, const TreePath& path,
                                         const ValueLimits& limits, std::string& error);

// What readers get back: an object whose keys are exactly "0".."n-1" (in any
// order) reads as an array.
Json ToClient(const Json& stored);

// A value as JSON text for the database file. Never throws: a text that is
// not valid UTF-8 (which the checks above keep out of the tree) is written
// with replacement characters, and replaced tells so.
std::string DatabaseText(const Json& value, bool& replaced);

}  // namespace vesk::services::backend
