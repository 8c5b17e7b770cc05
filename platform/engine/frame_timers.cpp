#include "platform/engine/frame_timers.h"

#include <algorithm>

namespace vesk::engine {
namespace {

// Frame times summed in steps of 1/60 fall a hair short of whole seconds.
constexpr double kDueSlack = 1e-6;

}  // namespace

TimerId FrameTimers::After(double seconds, std::function<void()> action, ElementRef boundTo) {
  const TimerId id = ++lastId_;
  const bool bound = !boundTo.Empty();
  const bool queued = seconds <= 0;
  timers_.push_back({id, clock_.time + std::max(seconds, 0.0), std::move(action),
                     std::move(boundTo), bound, false, queued});
  if (queued) mainThread_.Enqueue([this, id] { RunQueued(id); });
  return id;
}

Task<void> FrameTimers::Delay(double seconds) {
  Promise<void> promise;
  After(seconds, [promise] { promise.SetValue(); });
  return promise.GetTask();
}

void FrameTimers::Fire(Timer& timer) {
  // The action may add timers and grow the vector under `timer`: nothing
  // touches it once the action has been moved out.
  timer.done = true;
  if (timer.bound && !timer.boundTo.IsAlive()) return;
  auto action = std::move(timer.action);
  if (action) action();
}

void FrameTimers::RunQueued(TimerId id) {
  const auto found = std::find_if(timers_.begin(), timers_.end(),
                                  [id](const Timer& timer) { return timer.id == id; });
  if (found == timers_.end() || found->done) return;
  Timer timer = std::move(*found);
  timers_.erase(found);
  Fire(timer);
}

void FrameTimers::Cancel(TimerId id) {
  for (auto& timer : timers_) {
    if (timer.id == id) timer.done = true;
  }
  if (!running_) std::erase_if(timers_, [](const Timer& timer) { return timer.done; });
}

bool FrameTimers::IsPending(TimerId id) const {
  return std::any_of(timers_.begin(), timers_.end(),
                     [id](const Timer& timer) { return timer.id == id && !timer.done; });
}

std::size_t FrameTimers::PendingCount() const {
  return static_cast<std::size_t>(std::count_if(timers_.begin(), timers_.end(),
                                                [](const Timer& timer) { return !timer.done; }));
}

void FrameTimers::Run() {
  if (timers_.empty()) return;
  running_ = true;
  // Timers added by an action wait for the next frame's step. The action is
  // moved out before it runs: the vector may grow under it.
  const std::size_t count = timers_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Timer& timer = timers_[i];
    if (timer.done || timer.queued || clock_.time + kDueSlack < timer.due) continue;
    Fire(timer);
  }
  running_ = false;
  std::erase_if(timers_, [](const Timer& timer) { return timer.done; });
}

}  // namespace vesk::engine
