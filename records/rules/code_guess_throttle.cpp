/*
 * Counts each guesser's misses in a sliding window and turns too many into a hold. Missed records
 * them and sets the hold; Blocked only reads it, and changes nothing.
 */
#include "records/rules/code_guess_throttle.h"

#include <algorithm>

namespace vesk {

bool CodeGuessThrottle::Blocked(std::string_view who, TimePoint now) const {
  const auto found = guessers_.find(who);
  return found != guessers_.end() && now < found->second.blockedUntil;
}

bool CodeGuessThrottle::Missed(std::string_view who, TimePoint now) {
  if (limit_ <= 0) return false;
  if (guessers_.size() > forgetAbove_) ForgetQuiet(now);
  auto found = guessers_.find(who);
  if (found == guessers_.end()) found = guessers_.emplace(std::string(who), Guesser()).first;
  Guesser& guesser = found->second;
  while (!guesser.misses.empty() && guesser.misses.front() <= now - kWindow) {
    guesser.misses.pop_front();
  }
  guesser.misses.push_back(now);
  // With a limit of 3, the fourth miss within the window starts the hold.
  if (guesser.misses.size() <= static_cast<std::size_t>(limit_)) return false;
  // A minute from the read that was one too many; the count starts afresh.
  guesser.misses.clear();
  guesser.blockedUntil = now + kWindow;
  return true;
}

void CodeGuessThrottle::ForgetQuiet(TimePoint now) {
  std::erase_if(guessers_, [now](const auto& entry) {
    const Guesser& guesser = entry.second;
    return now >= guesser.blockedUntil &&
           (guesser.misses.empty() || guesser.misses.back() <= now - kWindow);
  });
  // Doubling spaces the sweeps out: with 1500 guessers left, the next one waits until there are
  // more than 3000.
  forgetAbove_ = std::max<std::size_t>(1024, 2 * guessers_.size());
}

}  // namespace vesk
