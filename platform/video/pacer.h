#pragma once

namespace vesk::video_client {

// Runs something a given number of times per second of a frame clock: due on
// the first call, then once per period. A device that fell behind starts
// again from now rather than catching up in a burst.
class Pacer {
 public:
  bool Due(double now, double period) {
    // Frame times add up in float, so allow a hair early.
    if (now + kTolerance < next_) return false;
    next_ += period;
    if (next_ <= now) next_ = now + period;
    return true;
  }
  void Restart() { next_ = 0; }

 private:
  static constexpr double kTolerance = 1e-4;
  double next_ = 0;
};

}  // namespace vesk::video_client
