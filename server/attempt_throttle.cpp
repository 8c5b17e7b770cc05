/*
 * Keeps recent attempt times per key and compares their number with a limit. HeldBack only asks,
 * so the caller must record attempts through Count; one mutex guards the table.
 */
#include "server/attempt_throttle.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vesk::server {

AttemptThrottle::AttemptThrottle(int limit, std::function<Clock::time_point()> now)
    : limit_(limit), now_(std::move(now)) {}

// Times are appended in order, so the oldest is in front. One exactly 60 seconds old is dropped.
void AttemptThrottle::DropOld(std::deque<Clock::time_point>& times, Clock::time_point now) {
  while (!times.empty() && now - times.front() >= kWindow) times.pop_front();
}

bool AttemptThrottle::HeldBack(std::initializer_list<std::string_view> keys) {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = Now();
  for (std::string_view key : keys) {
    const auto found = attempts_.find(std::string(key));
    // Looking up with find keeps a mere question from adding a key.
    if (found == attempts_.end()) continue;
    DropOld(found->second, now);
    if (found->second.size() >= static_cast<std::size_t>(limit_)) return true;
  }
  return false;
}

void AttemptThrottle::Count(std::initializer_list<std::string_view> keys) {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = Now();
  for (std::string_view key : keys) {
    std::deque<Clock::time_point>& times = attempts_[std::string(key)];
    DropOld(times, now);
    times.push_back(now);
  }
  // The first sweep comes at 1024 keys. If 700 stay busy, the next waits for 1400; if 100 do, for
  // 1024.
  if (attempts_.size() >= sweepAt_) ForgetQuietKeys(now);
}

void AttemptThrottle::Forget(std::string_view key) {
  std::lock_guard lock(mutex_);
  attempts_.erase(std::string(key));
}

void AttemptThrottle::ForgetQuietKeys(Clock::time_point now) {
  for (auto it = attempts_.begin(); it != attempts_.end();) {
    DropOld(it->second, now);
    it = it->second.empty() ? attempts_.erase(it) : std::next(it);
  }
  // A table of busy keys is swept again once it has doubled.
  sweepAt_ = std::max<std::size_t>(1024, attempts_.size() * 2);
}

}  // namespace vesk::server
