/*
 * Checks how many network threads the server takes, first from a table of core counts, then for a
 * thread pinned to a single core.
 */
#include "server/network_threads.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace vesk::server {
namespace {

TEST(NetworkThreads, TwoCoresAreLeftAndTheCountStaysWithinBounds) {
  struct Case {
    unsigned cores;
    unsigned threads;
  };
  // 10 cores less two give 8, which is also where 64 cores stop; 1 and 2 cores still get one
  // thread.
  const Case cases[] = {{0, 4}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {7, 5}, {10, 8}, {64, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(NetworkThreadsFor(c.cores), c.threads) << c.cores << " cores";
  }
}

TEST(NetworkThreads, AServerPinnedToCoresCountsOnlyThose) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned pinned = DefaultNetworkThreads();
  // The old mask is put back before the checks, so the last one counts all the cores again.
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(pinned, 1u);
  EXPECT_EQ(DefaultNetworkThreads(), NetworkThreadsFor(static_cast<unsigned>(CPU_COUNT(&before))));
}

}  // namespace
}  // namespace vesk::server
