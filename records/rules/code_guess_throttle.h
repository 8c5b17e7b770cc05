#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace vesk {

// Guessing room codes, one read after another, is slowed down to a few a
// minute: a guesser (an account, or an address) whose reads of rooms that
// do not exist pass a limit within a minute may look at no room it is not
// in for the next minute.
class CodeGuessThrottle {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  static constexpr std::chrono::minutes kWindow{1};

  // limit: misses allowed within a minute; 0 lets every read through.
  explicit CodeGuessThrottle(int limit) : limit_(limit) {}

  // Whether the guesser is held back now.
  bool Blocked(std::string_view who, TimePoint now) const;
  // The guesser has read a code no room has; true when that read is one too
  // many, and the guesser is held back from now on.
  bool Missed(std::string_view who, TimePoint now);

 private:
  struct Guesser {
    std::deque<TimePoint> misses;  // within the last minute, oldest first
    TimePoint blockedUntil;
  };
  // Guessers with no miss in the last minute and no hold are forgotten.
  void ForgetQuiet(TimePoint now);

  int limit_;
  std::map<std::string, Guesser, std::less<>> guessers_;
  std::size_t forgetAbove_ = 1024;
};

}  // namespace vesk
