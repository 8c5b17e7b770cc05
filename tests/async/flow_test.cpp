/*
 * Checks how coroutines that return Task behave when they co_await other tasks: how values and
 * failures pass through, and on which thread the flow goes on. The tests without an executor
 * complete a Promise, or start from a ready task, and expect the flow to have moved on by the time
 * that call returns. The executor tests first switch the flow to a ManualExecutor, whose queued
 * actions run only when the test drains it, so the test decides when the flow resumes or whether
 * it is dropped.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "async/task.h"
#include "tests/async/manual_executor.h"

namespace vesk {
namespace {

using testing::ManualExecutor;

// The flow takes its results in parameter order, whichever promise completes first. The trace is
// held by reference across both suspensions, so it has to outlive the returned task.
Task<int> Sum(Task<int> a, Task<int> b, std::vector<std::string>& trace) {
  const int x = co_await a;
  trace.push_back("got a");
  const int y = co_await b;
  trace.push_back("got b");
  co_return x + y;
}

TEST(FlowTest, AwaitYieldsValuesAndAFailureEndsTheFlow) {
  std::vector<std::string> trace;
  Promise<int> a;
  Promise<int> b;
  const Task<int> sum = Sum(a.GetTask(), b.GetTask(), trace);
  EXPECT_FALSE(sum.IsDone());
  a.SetValue(2);
  b.SetValue(3);
  ASSERT_TRUE(sum.Succeeded());
  EXPECT_EQ(sum.Value(), 5);
  EXPECT_EQ(trace, (std::vector<std::string>{"got a", "got b"}));

  // A failure, pending or already there, ends the flow where it awaits.
  for (bool failBeforeAwait : {false, true}) {
    SCOPED_TRACE(failBeforeAwait ? "failed before" : "fails while awaited");
    trace.clear();
    Promise<int> failing;
    if (failBeforeAwait) failing.SetFailure(Failure{"lost", false});
    // The first task is ready, so the flow passes its first await at once and meets the failure
    // only at the second. That is why "got a" is expected and "got b" is not.
    const Task<int> ended = Sum(Task<int>::FromValue(1), failing.GetTask(), trace);
    if (!failBeforeAwait) failing.SetFailure(Failure{"lost", false});
    ASSERT_TRUE(ended.Failed());
    EXPECT_EQ(ended.Error().message, "lost");
    EXPECT_EQ(trace, (std::vector<std::string>{"got a"}));
  }
}

Task<std::string> Describe(Task<int> task) {
  // Try hands back the finished task itself, so a failure becomes something to inspect here; a
  // plain co_await of the same task would end the flow.
  Task<int> done = co_await Try(task);
  co_return done.Failed() ? "failed: " + done.Error().message
                          : "value " + std::to_string(done.Value());
}

TEST(FlowTest, TryLetsTheFlowInspectAFailureAndGoOn) {
  Promise<int> later;
  const Task<std::string> pending = Describe(later.GetTask());
  later.SetFailure(Failure{"timeout"});
  EXPECT_EQ(pending.Value(), "failed: timeout");
  EXPECT_EQ(Describe(Task<int>::FromValue(4)).Value(), "value 4");
}

TEST(FlowTest, LongChainsOfReadyResultsDoNotRecurse) {
  auto count = []() -> Task<long> {
    long total = 0;
    for (int i = 0; i < 10000; ++i) {
      const Task<int> ready = Task<int>::FromValue(i);
      // If each ready await resumed through a nested call, 10000 rounds would pile up that many
      // stack frames. The sum 0 + 1 + ... + 9999 is 49995000.
      total += co_await ready;
    }
    co_return total;
  };
  const Task<long> total = count();
  ASSERT_TRUE(total.Succeeded());
  EXPECT_EQ(total.Value(), 10000L * 9999 / 2);
}

Task<std::thread::id> ResumeThreadAfter(Executor& executor, Task<int> awaited,
                                        std::weak_ptr<void> alive) {
  co_await ResumeOn(executor, alive);
  co_await awaited;
  // Gives the id of the thread that ran the last continuation, which the caller compares with its
  // own.
  co_return std::this_thread::get_id();
}

TEST(FlowTest, ResumesOnTheExecutorAfterACompletionElsewhere) {
  ManualExecutor mainQueue;
  auto screen = std::make_shared<int>(0);
  Promise<int> operation;
  const Task<std::thread::id> flow = ResumeThreadAfter(mainQueue, operation.GetTask(), screen);

  std::thread worker([&] { operation.SetValue(1); });
  // Joining first means SetValue has returned, so the completion has already happened when the
  // next line finds the flow still pending.
  worker.join();
  EXPECT_FALSE(flow.IsDone()) << "resumed on the worker instead of the queue";
  EXPECT_EQ(mainQueue.Drain(), 1);
  ASSERT_TRUE(flow.Succeeded());
  EXPECT_EQ(flow.Value(), std::this_thread::get_id());
}

// Counts its own destruction, to show a frame was torn down.
struct FrameLocal {
  std::shared_ptr<int> destroyed;
  ~FrameLocal() { ++*destroyed; }
};

Task<int> WaitsWithALocal(Executor& executor, std::weak_ptr<void> alive, Task<int> awaited,
                          std::shared_ptr<int> destroyed, bool& resumed) {
  co_await ResumeOn(executor, std::move(alive));
  // Built only after the switch to the executor, so a destruction count of 1 also proves that the
  // flow went past ResumeOn without waiting for the queue and was suspended at the next await.
  FrameLocal local{std::move(destroyed)};
  const int value = co_await awaited;
  resumed = true;
  co_return value;
}

TEST(FlowTest, AFlowWhoseOwnerIsGoneEndsInsteadOfResuming) {
  struct Case {
    const char* name;
    bool expireOwner;
    bool discardQueue;
  };
  for (const Case& c : {Case{"owner expired", true, false}, Case{"queue torn down", false, true}}) {
    SCOPED_TRACE(c.name);
    ManualExecutor mainQueue;
    auto screen = std::make_shared<int>(0);
    auto destroyed = std::make_shared<int>(0);
    bool resumed = false;
    Promise<int> operation;
    const Task<int> flow =
        WaitsWithALocal(mainQueue, screen, operation.GetTask(), destroyed, resumed);

    // The operation succeeds while the owner and the queue are both still there. What ends the
    // flow is the later loss of one of them, so the result is a cancellation even though the value
    // 5 arrived.
    operation.SetValue(5);
    if (c.expireOwner) screen.reset();
    if (c.discardQueue) {
      // Dropping the queued action has to end the flow by itself, since nothing is left that could
      // resume it.
      mainQueue.Discard();
    } else {
      mainQueue.Drain();
    }
    EXPECT_FALSE(resumed);
    EXPECT_EQ(*destroyed, 1);
    ASSERT_TRUE(flow.Failed());
    EXPECT_TRUE(flow.Error().cancelled);
    EXPECT_EQ(flow.Error().message, "cancelled");
  }
}

TEST(FlowTest, WorkerCompletionsWhileTheMainThreadAwaits) {
  ManualExecutor mainQueue;
  constexpr int kRounds = 500;
  std::vector<int> written(kRounds, -1);  // filled by the worker, read by the flow
  std::vector<Promise<int>> operations(kRounds);
  std::vector<Task<int>> tasks;
  for (const auto& operation : operations) tasks.push_back(operation.GetTask());

  // The coroutine reaches its captures through this lambda object, so the lambda needs a name and
  // has to live until the flow is done.
  auto flow = [&]() -> Task<long> {
    co_await ResumeOn(mainQueue);
    long total = 0;
    for (int i = 0; i < kRounds; ++i) {
      const Task<int> next = tasks[i];
      const int value = co_await next;
      total += value + written[i];
    }
    co_return total;
  };
  const Task<long> result = flow();

  std::thread worker([&] {
    for (int i = 0; i < kRounds; ++i) {
      // Written before the promise is set, because the flow reads this plain int right after its
      // await. Completing the task is what makes the write visible; a stale -1 would lower the
      // total.
      written[i] = i;
      operations[i].SetValue(1);
    }
  });
  // The flow advances only inside Drain, so this thread keeps draining until the last round. The
  // total is 500 ones plus 0 + ... + 499, which is 500 + 124750 = 125250.
  while (!result.IsDone()) {
    mainQueue.Drain();
    std::this_thread::yield();
  }
  worker.join();
  ASSERT_TRUE(result.Succeeded());
  EXPECT_EQ(result.Value(), kRounds + static_cast<long>(kRounds) * (kRounds - 1) / 2);
}

}  // namespace
}  // namespace vesk
