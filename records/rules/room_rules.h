#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "services/backend/rule_set.h"

namespace vesk {

// The database rules of this app, for the service that serves it: who may
// read and write which of its records. Only a signed-in account reads or
// writes; an account writes only its own profile; inside a room only its
// players write (a free code may be taken by a new room owned by its
// writer alone, a waiting room with space may be joined, its owner hands it
// over after leaving); a move of the log, once written, stays.
class RoomRules final : public services::backend::RuleSet {
 public:
  using Json = services::backend::Json;
  using JsonTree = services::backend::JsonTree;
  using TreePath = services::backend::TreePath;

  std::optional<std::string> CheckRead(const JsonTree& tree, std::string_view uid,
                                       const TreePath& path) override;
  std::optional<std::string> CheckWrite(const JsonTree& tree, std::string_view uid,
                                        const TreePath& path, const Json& stored) override;
  void Written(const JsonTree& tree, const TreePath& path) override;
};

}  // namespace vesk
