/*
 * Adds a member at the end of an ordered object, growing its storage beforehand (doubled, at least
 * 4 places) so that the final emplace_back does not have to reallocate.
 */
#include "services/backend/object_members.h"

#include <algorithm>
#include <utility>

namespace vesk::services::backend {

Json& AppendMember(Json::object_t& object, std::string key, Json value) {
  using Members = Json::object_t::Container;
  Members& members = object;
  if (members.size() == members.capacity()) {
    Members grown;
    grown.reserve(std::max<std::size_t>(4, members.capacity() * 2));
    for (auto& [oldKey, oldValue] : members) grown.emplace_back(oldKey, std::move(oldValue));
    members.swap(grown);
  }
  return members.emplace_back(std::move(key), std::move(value)).second;
}

}  // namespace vesk::services::backend
