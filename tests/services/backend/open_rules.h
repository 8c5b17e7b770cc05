#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "services/backend/rule_set.h"

namespace vesk::testing {

// Lets every signed-in account read and write everywhere: for tests of what
// the service itself checks, whatever an app's rules allow.
class OpenRules final : public services::backend::RuleSet {
 public:
  using Json = services::backend::Json;
  using JsonTree = services::backend::JsonTree;
  using TreePath = services::backend::TreePath;

  std::optional<std::string> CheckRead(const JsonTree&, std::string_view uid,
                                       const TreePath&) override {
    return Refusal(uid);
  }
  std::optional<std::string> CheckWrite(const JsonTree&, std::string_view uid, const TreePath&,
                                        const Json&) override {
    return Refusal(uid);
  }
  void Written(const JsonTree&, const TreePath&) override {}

 private:
  static std::optional<std::string> Refusal(std::string_view uid) {
    if (uid.empty()) return "Permission denied: not signed in";
    return std::nullopt;
  }
};

}  // namespace vesk::testing
