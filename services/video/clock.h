#pragma once

#include <atomic>
#include <chrono>

namespace vesk::services::video {

// The service's sense of time, which decides when a silent participant is
// dropped. The program uses steady time; tests move a ManualClock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::milliseconds Now() const = 0;
};

class SteadyClock : public Clock {
 public:
  std::chrono::milliseconds Now() const override;
};

// Starts at 0 and moves only when told; any thread may read or move it.
class ManualClock : public Clock {
 public:
  std::chrono::milliseconds Now() const override {
    return std::chrono::milliseconds(now_.load(std::memory_order_acquire));
  }
  void Advance(std::chrono::milliseconds by) {
    now_.fetch_add(by.count(), std::memory_order_acq_rel);
  }

 private:
  std::atomic<std::chrono::milliseconds::rep> now_{0};
};

}  // namespace vesk::services::video
