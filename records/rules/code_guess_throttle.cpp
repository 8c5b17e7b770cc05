#include "records/rules/code_guess_throttle.h"

#include <algorithm>

namespace vesk {

bool CodeGuessThrottle::Blocked(std::string_view uid, TimePoint now) const {
  const auto found = accounts_.find(uid);
  return found != accounts_.end() && now < found->second.blockedUntil;
}

bool CodeGuessThrottle::Missed(std::string_view uid, TimePoint now) {
  if (limit_ <= 0) return false;
  if (accounts_.size() > forgetAbove_) ForgetQuietAccounts(now);
  auto found = accounts_.find(uid);
  if (found == accounts_.end()) found = accounts_.emplace(std::string(uid), Account()).first;
  Account& account = found->second;
  while (!account.misses.empty() && account.misses.front() <= now - kWindow) {
    account.misses.pop_front();
  }
  account.misses.push_back(now);
  if (account.misses.size() <= static_cast<std::size_t>(limit_)) return false;
  // A minute from the read that was one too many; the count starts afresh.
  account.misses.clear();
  account.blockedUntil = now + kWindow;
  return true;
}

void CodeGuessThrottle::ForgetQuietAccounts(TimePoint now) {
  std::erase_if(accounts_, [now](const auto& entry) {
    const Account& account = entry.second;
    return now >= account.blockedUntil &&
           (account.misses.empty() || account.misses.back() <= now - kWindow);
  });
  forgetAbove_ = std::max<std::size_t>(1024, 2 * accounts_.size());
}

}  // namespace vesk
