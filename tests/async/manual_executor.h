#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "async/executor.h"

namespace vesk::testing {

// An executor whose actions run only when the test drains it, on the test's
// thread, like an instance's main-thread queue.
class ManualExecutor : public Executor {
 public:
  void Post(std::function<void()> action) override {
    std::lock_guard lock(mutex_);
    actions_.push_back(std::move(action));
  }

  // Runs what is queued, including what those actions queue; how many ran.
  int Drain() {
    int ran = 0;
    for (;;) {
      std::vector<std::function<void()>> actions;
      {
        std::lock_guard lock(mutex_);
        actions.swap(actions_);
      }
      if (actions.empty()) return ran;
      for (auto& action : actions) action();
      ran += static_cast<int>(actions.size());
    }
  }

  // Forgets what is queued without running it, as a queue torn down would.
  void Discard() {
    std::vector<std::function<void()>> actions;
    {
      std::lock_guard lock(mutex_);
      actions.swap(actions_);
    }
  }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> actions_;
};

}  // namespace vesk::testing
