#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/backend/json_tree.h"
#include "services/backend/service_settings.h"
#include "services/backend/tree_path.h"

namespace vesk::services::backend {

// Runs the served app's housekeeping (ServiceSettings::housekeeping) now and
// then, and keeps what it needs for that: which accounts are connected. An
// account is connected while a client signed in as it holds a subscription,
// and for ServiceSettings::connectedGrace after its last write or its last
// subscription ended. Rounds run at most every
// ServiceSettings::housekeepingInterval of the service's clock, when a write
// comes or a subscription begins or ends: the service has no thread for
// them. A round when a subscription ends sees its account connected for the
// last time, so the housekeeping knows when it left even if nothing else
// happens for a long while. Not thread-safe: the service calls it with the
// tree locked.
class Housekeeper {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  explicit Housekeeper(const ServiceSettings& settings);

  void Subscribed(std::uint64_t id, std::string uid, TimePoint now);
  void Unsubscribed(std::uint64_t id, TimePoint now);
  void Wrote(const std::string& uid, TimePoint now);

  // The paths the housekeeping wants removed, when a round is due; none
  // otherwise.
  std::vector<TreePath> Round(const JsonTree& tree, TimePoint now);

  // The same in parts, for nodes that share a store: whether a round is due
  // (and begins now), the accounts connected here, the round with what all
  // nodes know, and a fresh start for a node that takes the housekeeping
  // over (what it kept of rooms is from before another node kept them).
  bool Due(TimePoint now);
  std::set<std::string> Connected(TimePoint now);
  std::vector<TreePath> Run(const JsonTree& tree, const std::set<std::string>& connected,
                            TimePoint now);
  void StartAfresh() { housekeeping_ = pristine_; }
  bool Enabled() const { return static_cast<bool>(housekeeping_); }

 private:
  const Housekeeping pristine_;
  Housekeeping housekeeping_;
  const std::chrono::seconds interval_;
  const std::chrono::seconds grace_;
  std::optional<TimePoint> lastRound_;
  std::unordered_map<std::uint64_t, std::string> subscriberOf_;
  std::unordered_map<std::string, int> subscriptionsOf_;
  std::unordered_map<std::string, TimePoint> lastSeen_;
};

}  // namespace vesk::services::backend
