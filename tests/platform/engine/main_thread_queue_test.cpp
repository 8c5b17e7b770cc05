#include "platform/engine/main_thread_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vesk::engine {
namespace {

TEST(MainThreadQueue, ActionsQueuedWhileDrainingRunInTheSameDrainAfterTheRest) {
  MainThreadQueue queue;
  std::vector<int> order;
  queue.Enqueue([&] {
    order.push_back(1);
    queue.Enqueue([&] { order.push_back(3); });
  });
  queue.Enqueue(nullptr);  // skipped without stopping the drain
  queue.Enqueue([&] { order.push_back(2); });
  queue.Drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(queue.Empty());
}

TEST(MainThreadQueue, AFailingActionEndsTheDrainAndLeavesTheRestForTheNext) {
  MainThreadQueue queue;
  std::vector<int> order;
  queue.Enqueue([&] { order.push_back(1); });
  queue.Enqueue([] { throw std::runtime_error("boom"); });
  queue.Enqueue([&] { order.push_back(2); });
  EXPECT_THROW(queue.Drain(), std::runtime_error);
  EXPECT_EQ(order, (std::vector<int>{1}));
  queue.Drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// An action whose destruction appends another (a flow's continuation being
// dropped) leaves nothing behind when the queue goes.
TEST(MainThreadQueue, DestroyingTheQueueDestroysWhatDestroyingActionsAppend) {
  auto queue = std::make_unique<MainThreadQueue>();
  auto counted = std::make_shared<int>(0);
  struct AppendsOnDestruction {
    MainThreadQueue* queue;
    std::shared_ptr<int> counted;
    ~AppendsOnDestruction() {
      if (queue) queue->Enqueue([counted = counted] { ++*counted; });
    }
  };
  auto appender = std::make_shared<AppendsOnDestruction>(AppendsOnDestruction{queue.get(), counted});
  queue->Enqueue([appender] {});
  appender.reset();
  queue.reset();  // LeakSanitizer checks the rest
  EXPECT_EQ(counted.use_count(), 1);
}

// A worker appends while the main thread drains: every action runs exactly
// once, in append order, and never two at a time.
TEST(MainThreadQueue, WorkerAppendsWhileMainThreadDrains) {
  MainThreadQueue queue;
  constexpr int kActions = 20000;
  std::vector<int> ran;
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  std::thread worker([&] {
    for (int i = 0; i < kActions; ++i) {
      queue.Enqueue([&, i] {
        if (running.fetch_add(1) != 0) overlapped = true;
        ran.push_back(i);
        running.fetch_sub(1);
      });
    }
  });
  while (static_cast<int>(ran.size()) < kActions) queue.Drain();
  worker.join();
  queue.Drain();
  ASSERT_EQ(static_cast<int>(ran.size()), kActions);
  for (int i = 0; i < kActions; ++i) ASSERT_EQ(ran[i], i);
  EXPECT_FALSE(overlapped);
}

}  // namespace
}  // namespace vesk::engine
