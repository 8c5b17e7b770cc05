#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vesk::server {

inline constexpr std::string_view kTooManyAttempts = "Too many attempts, wait a minute.";

// Attempts counted per key (an address, an e-mail) over the last minute: a
// key with `limit` of them is held back until the oldest is a minute old,
// so a guesser gets a handful of tries a minute and costs the server no
// password hash beyond them. Thread-safe; it forgets keys that have been
// quiet for a minute.
class AttemptThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kWindow{60};

  // No clock: steady time.
  explicit AttemptThrottle(int limit, std::function<Clock::time_point()> now = {});

  // Whether any of keys has had `limit` attempts in the last minute.
  bool HeldBack(std::initializer_list<std::string_view> keys);
  void Count(std::initializer_list<std::string_view> keys);
  void Forget(std::string_view key);

 private:
  Clock::time_point Now() const { return now_ ? now_() : Clock::now(); }
  static void DropOld(std::deque<Clock::time_point>& times, Clock::time_point now);
  void ForgetQuietKeys(Clock::time_point now);

  const int limit_;
  const std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<Clock::time_point>> attempts_;
  std::size_t sweepAt_ = 1024;
};

}  // namespace vesk::server
