/*
 * Decides when the app's housekeeping runs and which accounts it is told are connected.
 * Subscribed, Unsubscribed and Wrote note times and counts per account; Round asks Due, gathers
 * the accounts with Connected and passes them to Run, which calls the app's function. With no
 * function set, nothing is noted and rounds give no paths.
 */
#include "services/backend/housekeeper.h"

#include <utility>

namespace vesk::services::backend {

Housekeeper::Housekeeper(const ServiceSettings& settings)
    : pristine_(settings.housekeeping),
      housekeeping_(settings.housekeeping),
      interval_(settings.housekeepingInterval),
      grace_(settings.connectedGrace) {}

void Housekeeper::Subscribed(std::uint64_t id, std::string uid, TimePoint now) {
  if (!housekeeping_ || uid.empty()) return;
  ++subscriptionsOf_[uid];
  lastSeen_[uid] = now;
  subscriberOf_.emplace(id, std::move(uid));
}

void Housekeeper::Unsubscribed(std::uint64_t id, TimePoint now) {
  const auto subscriber = subscriberOf_.find(id);
  if (subscriber == subscriberOf_.end()) return;
  // uid refers into the entry of subscriberOf_, so that entry has to be erased last.
  const std::string& uid = subscriber->second;
  lastSeen_[uid] = now;
  if (--subscriptionsOf_[uid] == 0) subscriptionsOf_.erase(uid);
  subscriberOf_.erase(subscriber);
}

void Housekeeper::Wrote(const std::string& uid, TimePoint now) {
  if (housekeeping_ && !uid.empty()) lastSeen_[uid] = now;
}

std::vector<TreePath> Housekeeper::Round(const JsonTree& tree, TimePoint now) {
  if (!Due(now)) return {};
  return Run(tree, Connected(now), now);
}

bool Housekeeper::Due(TimePoint now) {
  if (!housekeeping_) return false;
  if (lastRound_ && now - *lastRound_ < interval_) return false;
  // Counted from the start of a round: with an interval of 60 s, one at 0 refuses 59 and allows
  // 60.
  lastRound_ = now;
  return true;
}

std::vector<TreePath> Housekeeper::Run(const JsonTree& tree, const std::set<std::string>& connected,
                                       TimePoint now) {
  if (!housekeeping_) return {};
  return housekeeping_(tree, connected, now);
}

std::set<std::string> Housekeeper::Connected(TimePoint now) {
  std::set<std::string> connected;
  for (const auto& [uid, count] : subscriptionsOf_) connected.insert(uid);
  for (auto seen = lastSeen_.begin(); seen != lastSeen_.end();) {
    // With a grace of 30 s, an account last seen at 100 still counts at 129 and is dropped at 130.
    if (now - seen->second < grace_) {
      connected.insert(seen->first);
      ++seen;
    } else {
      // Past its grace an account is connected only by its subscriptions.
      seen = lastSeen_.erase(seen);
    }
  }
  return connected;
}

}  // namespace vesk::services::backend
