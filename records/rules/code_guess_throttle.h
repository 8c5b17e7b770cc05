#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace vesk {

// Guessing room codes, one read after another, is slowed down to a few a
// minute: an account whose reads of rooms that do not exist pass a limit
// within a minute may look at no room it is not in for the next minute.
class CodeGuessThrottle {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  static constexpr std::chrono::minutes kWindow{1};

  // limit: misses allowed within a minute; 0 lets every read through.
  explicit CodeGuessThrottle(int limit) : limit_(limit) {}

  // Whether the account is held back now.
  bool Blocked(std::string_view uid, TimePoint now) const;
  // The account has read a code no room has; true when that read is one too
  // many, and the account is held back from now on.
  bool Missed(std::string_view uid, TimePoint now);

 private:
  struct Account {
    std::deque<TimePoint> misses;  // within the last minute, oldest first
    TimePoint blockedUntil;
  };
  // Accounts with no miss in the last minute and no hold are forgotten.
  void ForgetQuietAccounts(TimePoint now);

  int limit_;
  std::map<std::string, Account, std::less<>> accounts_;
  std::size_t forgetAbove_ = 1024;
};

}  // namespace vesk
