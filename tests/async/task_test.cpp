/*
 * Checks the contract between a Promise and the Task it hands out, without coroutines: one outcome
 * is kept, handlers run when it arrives, and a promise dropped without an outcome cancels its
 * task. Each test keeps the task and looks at it after the promise was set or destroyed.
 */
#include "async/task.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vesk {
namespace {

TEST(TaskTest, OnlyTheFirstOutcomeCounts) {
  struct Case {
    const char* name;
    bool firstIsValue;
    bool secondIsValue;
  };
  for (const Case& c :
       {Case{"value then value", true, true}, Case{"value then failure", true, false},
        Case{"failure then value", false, true}, Case{"failure then failure", false, false}}) {
    SCOPED_TRACE(c.name);
    Promise<std::string> promise;
    const Task<std::string> task = promise.GetTask();
    int handlerRuns = 0;
    // Registered before any outcome, so a second run caused by the second set would show in the
    // count.
    task.OnDone([&](const Task<std::string>&) { ++handlerRuns; });

    auto set = [&](bool asValue, const char* text) {
      // Both setters report whether their outcome was taken, which is how the losing call is told
      // apart from the winning one.
      return asValue ? promise.SetValue(text) : promise.SetFailure(Failure{text});
    };
    EXPECT_TRUE(set(c.firstIsValue, "first"));
    EXPECT_FALSE(set(c.secondIsValue, "second"));

    EXPECT_TRUE(task.IsDone());
    EXPECT_EQ(task.Succeeded(), c.firstIsValue);
    EXPECT_EQ(task.Failed(), !c.firstIsValue);
    EXPECT_EQ(c.firstIsValue ? task.Value() : task.Error().message, "first");
    EXPECT_EQ(handlerRuns, 1);
  }
}

TEST(TaskTest, HandlersRunOnTheCompletingThreadOrAtOnce) {
  Promise<int> promise;
  const Task<int> task = promise.GetTask();
  std::vector<std::string> order;
  std::thread::id ranOn;
  task.OnDone([&](const Task<int>& done) {
    ranOn = std::this_thread::get_id();
    order.push_back("first " + std::to_string(done.Value()));
  });
  task.OnDone([&](const Task<int>&) { order.push_back("second"); });
  EXPECT_TRUE(order.empty());

  std::thread::id workerId;
  std::thread worker([&] {
    workerId = std::this_thread::get_id();
    promise.SetValue(7);
  });
  // The handlers write ranOn and order on the worker without a lock; the join makes it correct to
  // read them here.
  worker.join();
  EXPECT_EQ(ranOn, workerId);
  EXPECT_EQ(order, (std::vector<std::string>{"first 7", "second"}));

  // Already done: runs at once, on this thread.
  task.OnDone([&](const Task<int>&) { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(TaskTest, ReadyMadeTasks) {
  EXPECT_EQ(Task<int>::FromValue(3).Value(), 3);
  EXPECT_TRUE(Task<>::Done().Succeeded());
  const Task<int> failed = Task<int>::FromFailure(Failure{"no"});
  EXPECT_TRUE(failed.Failed());
  EXPECT_EQ(failed.Error().message, "no");
  EXPECT_FALSE(failed.Error().cancelled);
  EXPECT_FALSE(Task<int>().IsDone());
}

TEST(TaskTest, AbandonedPromiseEndsItsTaskAsCancelled) {
  Task<int> task;
  {
    Promise<int> promise;
    task = promise.GetTask();
    // The copy is destroyed first and must not cancel anything. The task ends only when the last
    // promise sharing the outcome goes.
    Promise<int> copy = promise;  // copies share one outcome
  }
  ASSERT_TRUE(task.Failed());
  EXPECT_TRUE(task.Error().cancelled);

  Task<> kept;
  {
    Promise<> promise;
    kept = promise.GetTask();
    // An outcome set before the promise is destroyed stays; cancellation applies only to a task
    // still pending.
    promise.SetValue();
  }
  EXPECT_TRUE(kept.Succeeded());
}

}  // namespace
}  // namespace vesk
