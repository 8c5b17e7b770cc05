#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine/clock.h"
#include "platform/engine/element.h"

namespace vesk::engine {

using TimerId = std::uint64_t;

// Delays counted in frame time. A timer runs in the timer step of the first
// frame whose clock has reached its due time, once.
class FrameTimers {
 public:
  explicit FrameTimers(const Clock& clock) : clock_(clock) {}

  // Runs action after `seconds` of frame time. Bound to an element, the timer
  // is dropped unrun when the element is destroyed first.
  TimerId After(double seconds, std::function<void()> action, ElementRef boundTo = {});
  // Forgets a timer that has not run; unknown ids are ignored.
  void Cancel(TimerId id);
  bool IsPending(TimerId id) const;
  std::size_t PendingCount() const;

  // The frame's timer step (Platform::RunFrame calls it).
  void Run();

 private:
  struct Timer {
    TimerId id;
    double due;
    std::function<void()> action;
    ElementRef boundTo;
    bool bound;
    bool done;
  };
  const Clock& clock_;
  std::vector<Timer> timers_;
  TimerId lastId_ = 0;
  bool running_ = false;
};

}  // namespace vesk::engine
