#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/backend/rule_set.h"

namespace vesk::testing {

// The app's rules under a test's eye: the test's own account (Trust) reads
// and writes anything without the rules being asked, to set up and inspect
// the database as no client could; every write the rules refuse is kept.
class WatchedRules final : public services::backend::RuleSet {
 public:
  using Access = services::backend::Access;
  using JsonTree = services::backend::JsonTree;

  struct Refusal {
    std::string uid;
    std::string path;
    std::string message;
  };

  explicit WatchedRules(std::shared_ptr<services::backend::RuleSet> rules)
      : rules_(std::move(rules)) {}

  void Trust(std::string uid) {
    std::lock_guard lock(mutex_);
    trusted_ = std::move(uid);
  }
  std::vector<Refusal> Refusals() const {
    std::lock_guard lock(mutex_);
    return refusals_;
  }

  services::backend::ReadVerdict CheckRead(const JsonTree& tree, const Access& access) override {
    if (IsTrusted(access)) return {};
    return rules_->CheckRead(tree, access);
  }
  std::optional<std::string> CheckSubscribe(const JsonTree& tree, const Access& access) override {
    if (IsTrusted(access)) return std::nullopt;
    return rules_->CheckSubscribe(tree, access);
  }
  std::optional<std::string> CheckWrite(const JsonTree& tree, const Access& access,
                                        const services::backend::Json& stored) override {
    if (IsTrusted(access)) return std::nullopt;
    std::optional<std::string> refused = rules_->CheckWrite(tree, access, stored);
    if (refused) {
      std::lock_guard lock(mutex_);
      refusals_.push_back(
          {std::string(access.uid), services::backend::JoinPath(access.path), *refused});
    }
    return refused;
  }
  // The rules hear of the writes they let through, not of the test's own.
  void Written(const JsonTree& tree, const Access& access) override {
    if (!IsTrusted(access)) rules_->Written(tree, access);
  }

 private:
  bool IsTrusted(const Access& access) const {
    std::lock_guard lock(mutex_);
    return !trusted_.empty() && access.uid == trusted_;
  }

  std::shared_ptr<services::backend::RuleSet> rules_;
  mutable std::mutex mutex_;
  std::string trusted_;
  std::vector<Refusal> refusals_;
};

}  // namespace vesk::testing
