/*
 * Checks the order in which MainThreadQueue runs its actions when one of them enqueues, is null or
 * throws, and when another thread appends during draining.
 */
#include "app/main_thread_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vesk {
namespace {

TEST(MainThreadQueue, ActionsQueuedWhileDrainingRunInTheSameDrainAfterTheRest) {
  MainThreadQueue queue;
  std::vector<int> order;
  // This action appends 3 while it is being drained, when 2 is already waiting, hence the expected
  // 1, 2, 3.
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
  // The throwing action is already gone from the queue, so this drain starts behind it and does
  // not throw again.
  queue.Drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// A worker appends while the main thread drains: every action runs exactly
// once, in append order, and never two at a time.
TEST(MainThreadQueue, WorkerAppendsWhileMainThreadDrains) {
  MainThreadQueue queue;
  constexpr int kActions = 20000;
  // Needs no lock: the actions run inside Drain, on the same thread that reads the size.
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
  // All actions have run by now; this extra drain would bring out a duplicate.
  queue.Drain();
  ASSERT_EQ(static_cast<int>(ran.size()), kActions);
  for (int i = 0; i < kActions; ++i) ASSERT_EQ(ran[i], i);
  EXPECT_FALSE(overlapped);
}

}  // namespace
}  // namespace vesk
