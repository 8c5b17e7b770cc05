#pragma once

#include <cstddef>
#include <string_view>

#include "services/backend/json_tree.h"

namespace vesk::services::backend {

// The length of a value's compact JSON text, strings counted by their bytes
// (escapes left out), without writing the text. Additive, so that a record's
// size can follow its writes: an object is 1 plus its members, each member
// MemberTextSize(key) plus its value (the comma included); nothing stored
// (null) is 0.
std::size_t JsonTextSize(const Json& value);
std::size_t MemberTextSize(std::string_view key);
// The same for a value that is neither an object nor an array.
std::size_t ScalarTextSize(const Json& value);

}  // namespace vesk::services::backend
