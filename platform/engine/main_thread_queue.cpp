/*
 * Appends and removes actions under one lock and stores the queue's length in an atomic before
 * releasing it, so Empty can answer without locking.
 */
#include "platform/engine/main_thread_queue.h"

namespace vesk::engine {

MainThreadQueue::~MainThreadQueue() {
  for (;;) {
    std::deque<std::function<void()>> left;
    {
      std::lock_guard lock(mutex_);
      left.swap(actions_);
      size_.store(0, std::memory_order_release);
    }
    if (left.empty()) return;
    left.clear();  // outside the lock: destroying an action may enqueue
  }
}

void MainThreadQueue::Enqueue(std::function<void()> action) {
  std::lock_guard lock(mutex_);
  actions_.push_back(std::move(action));
  size_.store(actions_.size(), std::memory_order_release);
}

void MainThreadQueue::Drain() {
  while (!Empty()) {
    std::function<void()> action;
    {
      std::lock_guard lock(mutex_);
      // Empty was tested without the lock, so another thread's drain may have taken the last
      // action since; front on an empty deque is undefined.
      if (actions_.empty()) return;
      action = std::move(actions_.front());
      actions_.pop_front();
      size_.store(actions_.size(), std::memory_order_release);
    }
    if (action) action();
  }
}

}  // namespace vesk::engine
