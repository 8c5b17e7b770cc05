#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "services/backend/json_tree.h"
#include "services/backend/tree_path.h"

namespace vesk::services::backend {

// What the database lets an account read and write. The rules know the
// records of the app the service serves, so they are the app's: the service
// is given a rule set (ServiceSettings::rules) and asks it before every read,
// subscription and write. Every call comes with the service's tree locked,
// from any thread, one at a time. A refusal is the failure text the caller
// gets; it holds "Permission denied".
class RuleSet {
 public:
  virtual ~RuleSet() = default;

  // A read of, or a subscription to, path by the signed-in account uid.
  virtual std::optional<std::string> CheckRead(const JsonTree& tree, std::string_view uid,
                                               const TreePath& path) = 0;
  // A write of stored (in stored form; null for a removal) at path.
  virtual std::optional<std::string> CheckWrite(const JsonTree& tree, std::string_view uid,
                                                const TreePath& path, const Json& stored) = 0;
  // The write at path that CheckWrite let through has been applied to tree.
  virtual void Written(const JsonTree& tree, const TreePath& path) = 0;
};

// Refuses everything: a service given no rules serves nobody.
class NoAccess final : public RuleSet {
 public:
  std::optional<std::string> CheckRead(const JsonTree&, std::string_view,
                                       const TreePath& path) override {
    return Refusal(path);
  }
  std::optional<std::string> CheckWrite(const JsonTree&, std::string_view, const TreePath& path,
                                        const Json&) override {
    return Refusal(path);
  }
  void Written(const JsonTree&, const TreePath&) override {}

 private:
  static std::string Refusal(const TreePath& path) {
    return "Permission denied: the service has no rules (\"" + JoinPath(path) + "\")";
  }
};

}  // namespace vesk::services::backend
