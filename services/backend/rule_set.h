#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/backend/json_tree.h"
#include "services/backend/tree_path.h"

namespace vesk::services::backend {

// Who asks for what, and when by the service's clock (ServiceSettings::now),
// for rules that count time.
struct Access {
  // The signed-in account; empty when the session is not signed in.
  std::string_view uid;
  const TreePath& path;
  std::chrono::system_clock::time_point now;
  // Where the session's requests come from (a client's address, see
  // Service::SetSessionOrigin); empty for a client in this process.
  std::string_view origin = {};
};

// A read the rules let through may leave some children of the value out.
struct ReadVerdict {
  // The failure text of a refused read.
  std::optional<std::string> refusal;
  // Keys of the value at the path that the reader does not get.
  std::vector<std::string> hidden;
};

// What the database lets an account read and write. The rules know the
// records of the app the service serves, so they are the app's: the service
// is given a rule set (ServiceSettings::rules) and asks it before every read,
// subscription and write. Every call comes with the service's tree locked,
// from any thread, one at a time, so a rule set may keep state of its own.
// A refusal is the failure text the caller gets; it holds "Permission denied".
class RuleSet {
 public:
  virtual ~RuleSet() = default;

  // A read once of the path.
  virtual ReadVerdict CheckRead(const JsonTree& tree, const Access& access) = 0;
  // A subscription to the path: its notifications carry the whole subtree.
  virtual std::optional<std::string> CheckSubscribe(const JsonTree& tree, const Access& access) = 0;
  // A write of stored (in stored form; null for a removal) at the path.
  virtual std::optional<std::string> CheckWrite(const JsonTree& tree, const Access& access,
                                                const Json& stored) = 0;
  // The write that CheckWrite let through last for the record at the path
  // (its first two keys) has been applied to tree; writes of other records
  // may be checked and applied in between (a node on a shared store commits
  // several at once), of the same record never. With no uid, a removal the
  // service made of its own (housekeeping) or another node's write.
  virtual void Written(const JsonTree& tree, const Access& access) = 0;
};

// Refuses everything: a service given no rules serves nobody.
class NoAccess final : public RuleSet {
 public:
  ReadVerdict CheckRead(const JsonTree&, const Access& access) override {
    return {Refusal(access.path), {}};
  }
  std::optional<std::string> CheckSubscribe(const JsonTree&, const Access& access) override {
    return Refusal(access.path);
  }
  std::optional<std::string> CheckWrite(const JsonTree&, const Access& access,
                                        const Json&) override {
    return Refusal(access.path);
  }
  void Written(const JsonTree&, const Access&) override {}

 private:
  static std::string Refusal(const TreePath& path) {
    return "Permission denied: the service has no rules (\"" + JoinPath(path) + "\")";
  }
};

}  // namespace vesk::services::backend
