#pragma once

#include <string>

#include "services/backend/json_tree.h"

namespace vesk::services::backend {

// Appends a member to an object whose key is known to be new. An ordered
// object keeps its members as pairs with a const key, which a growing
// vector copies (deeply) instead of moving; this grows it by moving the
// values itself, so adding a room next to a thousand others copies none.
Json& AppendMember(Json::object_t& object, std::string key, Json value);

}  // namespace vesk::services::backend
