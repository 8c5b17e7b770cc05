#pragma once

#include <optional>
#include <string>

#include "services/backend/rule_set.h"

namespace vesk::testing {

// Rules for the tests of the service and its client: they are about the
// tree, notifications and storage, not about an app's records. A signed-in
// account reads and writes anything but another account's profile and the
// share text, which it only reads.
class OpenRules final : public services::backend::RuleSet {
 public:
  using Access = services::backend::Access;
  using JsonTree = services::backend::JsonTree;

  services::backend::ReadVerdict CheckRead(const JsonTree&, const Access& access) override {
    return {Refusal(access, false), {}};
  }
  std::optional<std::string> CheckSubscribe(const JsonTree&, const Access& access) override {
    return Refusal(access, false);
  }
  std::optional<std::string> CheckWrite(const JsonTree&, const Access& access,
                                        const services::backend::Json&) override {
    return Refusal(access, true);
  }
  void Written(const JsonTree&, const Access&) override {}

 private:
  static std::optional<std::string> Refusal(const Access& access, bool writing) {
    const auto& path = access.path;
    const std::string where = " (\"" + services::backend::JoinPath(path) + "\")";
    if (access.uid.empty()) return "Permission denied: not signed in" + where;
    if (path.empty()) return "Permission denied: not the whole tree" + where;
    if (path[0] == "usersdata" && (path.size() < 2 || path[1] != access.uid)) {
      return "Permission denied: another account's profile" + where;
    }
    if (writing && path[0] == "shareText") return "Permission denied: read-only" + where;
    return std::nullopt;
  }
};

}  // namespace vesk::testing
