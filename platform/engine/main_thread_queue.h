#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

#include "async/executor.h"

namespace vesk::engine {

// The device's one queue of deferred work: any thread appends parameterless
// actions, and the platform drains it on the main thread at one point of every
// frame (right after the components' update). Backend completions, change
// notifications and zero delays all come through it, so the order of a frame
// is this one list. One lock guards append and removal and is never held while
// an action runs.
class MainThreadQueue final : public Executor {
 public:
  MainThreadQueue() = default;
  // Destroys what is left; an action whose destruction appends another (a
  // flow's continuation) has that one destroyed too.
  ~MainThreadQueue() override;
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  void Enqueue(std::function<void()> action);
  void Post(std::function<void()> action) override { Enqueue(std::move(action)); }

  // Runs actions oldest first until the queue is empty, including actions
  // appended while draining. A null entry is skipped. An action that throws
  // has already been removed; the exception leaves Drain and the actions
  // behind it stay queued for the next drain.
  void Drain();

  bool Empty() const { return size_.load(std::memory_order_acquire) == 0; }

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> actions_;
  // Lets an empty drain cost one test instead of a lock.
  std::atomic<std::size_t> size_{0};
};

}  // namespace vesk::engine
