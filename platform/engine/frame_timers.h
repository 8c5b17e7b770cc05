#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "async/task.h"
#include "platform/engine/clock.h"
#include "platform/engine/element.h"
#include "platform/engine/main_thread_queue.h"

namespace vesk::engine {

using TimerId = std::uint64_t;

// Delays counted in frame time. A timer runs in the timer step of the first
// frame whose clock has reached its due time, once. A zero delay is no timer
// at all: it goes through the main-thread queue, like all deferred work.
class FrameTimers {
 public:
  FrameTimers(const Clock& clock, MainThreadQueue& mainThread)
      : clock_(clock), mainThread_(mainThread) {}

  // Runs action after `seconds` of frame time (0 or less: at the next drain
  // of the main-thread queue). Bound to an element, the timer is dropped
  // unrun when the element is destroyed first.
  TimerId After(double seconds, std::function<void()> action, ElementRef boundTo = {});
  // A task that ends after `seconds` of frame time, on the main thread.
  Task<void> Delay(double seconds);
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
    // Run by the main-thread queue, not by the timer step.
    bool queued;
  };
  // Runs timer `id` unless it ran, was cancelled or lost its element.
  void Fire(Timer& timer);
  void RunQueued(TimerId id);

  const Clock& clock_;
  MainThreadQueue& mainThread_;
  std::vector<Timer> timers_;
  TimerId lastId_ = 0;
  bool running_ = false;
};

}  // namespace vesk::engine
