/*
 * Tests the frame timers, the clock and the random generator. Timers move only with RunFrame, so
 * the tests choose frame counts just short of and just past a due time. Within a frame, the
 * main-thread queue drains before the timer step, and this decides whether work scheduled by an
 * action runs in the same frame or the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/platform.h"
#include "tests/platform/engine/test_platform.h"

namespace vesk::engine {
namespace {

using testing::TestPlatform;

TEST(FrameTimers, RunOnceWhenTheirFrameTimeHasPassed) {
  TestPlatform t;
  std::vector<std::string> ran;
  auto& timers = t.platform->Timers();
  timers.After(1.0, [&] { ran.push_back("one second"); });
  timers.After(0.5, [&] { ran.push_back("half"); });
  const TimerId cancelled = timers.After(0.2, [&] { ran.push_back("cancelled"); });
  timers.Cancel(cancelled);
  EXPECT_FALSE(timers.IsPending(cancelled));

  // 29 frames are 29/60, about 0.483 s, just short of 0.5; the thirtieth reaches it. In the same
  // way 59 frames are about 0.983 s and the sixtieth completes the second.
  t.Frames(29);
  EXPECT_TRUE(ran.empty());
  t.Frames(1);
  EXPECT_EQ(ran, std::vector<std::string>{"half"});
  t.Frames(29);
  EXPECT_EQ(ran.size(), 1u);
  t.Frames(1);  // 60 steps of 1/60 are one second, rounding aside
  EXPECT_EQ(ran, (std::vector<std::string>{"half", "one second"}));
  // Two more seconds bring no further run, so a timer fires once and is then gone.
  t.Frames(120);
  EXPECT_EQ(ran.size(), 2u);
  EXPECT_EQ(timers.PendingCount(), 0u);
}

TEST(FrameTimers, ABoundTimerDiesWithItsElement) {
  TestPlatform t;
  int ran = 0;
  Element* owner = t.platform->Canvas()->CreateChild("Owner");
  t.platform->Timers().After(
      0.1, [&] { ++ran; }, owner->Ref());
  t.platform->Timers().After(
      0.1, [&] { ++ran; }, ElementRef());  // unbound
  // Destroyed before the timers are due. Ten frames are about 0.167 s, past the 0.1 s delay, so
  // only the unbound timer adds to the count.
  owner->Destroy();
  t.Frames(10);
  EXPECT_EQ(ran, 1);
}

TEST(FrameTimers, ActionsMayScheduleAndCancelTimers) {
  TestPlatform t;
  std::vector<int> ran;
  auto& timers = t.platform->Timers();
  // Declared ahead and captured by reference, because the first action is written before the
  // second timer has its id.
  TimerId second = 0;
  timers.After(0.01, [&] {
    ran.push_back(1);
    // Both timers are due in the same step. Cancelling must still stop the one whose turn has not
    // come.
    timers.Cancel(second);
    timers.After(0.01, [&] { ran.push_back(3); });  // waits for the next frame's step
  });
  second = timers.After(0.01, [&] { ran.push_back(2); });
  t.Frames(1);
  EXPECT_EQ(ran, std::vector<int>{1});
  t.Frames(1);
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

// A zero delay is deferred work: it runs at the frame's drain of the
// main-thread queue, and one queued by deferred work runs in that same drain.
TEST(FrameTimers, ZeroDelaysGoThroughTheMainThreadQueue) {
  TestPlatform t;
  std::vector<int> ran;
  auto& timers = t.platform->Timers();
  TimerId cancelled = 0;
  timers.After(0, [&] {
    // Runs during the drain: it cancels an action already waiting in the queue and appends
    // another, which gives 1, 3.
    ran.push_back(1);
    timers.Cancel(cancelled);
    timers.After(0, [&] { ran.push_back(3); });
  });
  cancelled = timers.After(0, [&] { ran.push_back(2); });
  timers.After(0.01, [&] { timers.After(0, [&] { ran.push_back(4); }); });
  // Two zero delays and the 0.01 s timer: deferred work counts as pending until it has run or been
  // cancelled.
  EXPECT_EQ(timers.PendingCount(), 3u);
  t.Frames(1);
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
  // Queued from the timer step, after this frame's drain.
  t.Frames(1);
  EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(timers.PendingCount(), 0u);
}

TEST(Clock, CountsFrameTime) {
  TestPlatform t;
  // 0.25 is exact in binary, so three steps add up to exactly 0.75.
  t.Frames(3, 0.25f);
  t.platform->RunFrame(-1);  // a clock never runs backwards
  // The negative step counts as a frame of length zero: the time stays, deltaTime is 0 and
  // frameCount still goes up to 4.
  EXPECT_DOUBLE_EQ(t.platform->Time().time, 0.75);
  EXPECT_FLOAT_EQ(t.platform->Time().deltaTime, 0);
  EXPECT_EQ(t.platform->Time().frameCount, 4u);
}

TEST(Random, SeededSequencesRepeatAndStayInRange) {
  Random a(42), b(42);
  for (int i = 0; i < 1000; ++i) {
    // Both generators must get the same calls in the same order to stay in step, integer and float
    // draws alike. For integers the upper bound is excluded, so 3 to 8 can come up; the float
    // check allows both ends.
    const int value = a.Range(3, 9);
    EXPECT_EQ(value, b.Range(3, 9));
    EXPECT_GE(value, 3);
    EXPECT_LT(value, 9);
    const float f = a.Range(-15.0f, 15.0f);
    EXPECT_EQ(f, b.Range(-15.0f, 15.0f));
    EXPECT_GE(f, -15.0f);
    EXPECT_LE(f, 15.0f);
  }
  // An empty or reversed range gives its first argument.
  EXPECT_EQ(a.Range(5, 5), 5);
  EXPECT_EQ(a.Range(5, 2), 5);
}

}  // namespace
}  // namespace vesk::engine
