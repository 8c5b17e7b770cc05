/*
 * Picks a number of network threads from the cores this process may use, leaving some for other
 * work and keeping within fixed limits.
 */
#include "server/network_threads.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace vesk::server {

namespace {

constexpr unsigned kCoresKeptForOthers = 2;
constexpr unsigned kMostThreads = 8;
constexpr unsigned kWhenUnknown = 4;

unsigned UsableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0)
    return static_cast<unsigned>(CPU_COUNT(&cores));
  // May return 0 when the count is not known, which NetworkThreadsFor turns into kWhenUnknown.
  return std::thread::hardware_concurrency();
}

}  // namespace

unsigned NetworkThreadsFor(unsigned cores) {
  if (cores == 0) return kWhenUnknown;
  // The comparison keeps the unsigned subtraction from wrapping at 1 core. 2 cores give 1 thread,
  // 6 give 4 and 16 give 8.
  return std::clamp(cores > kCoresKeptForOthers ? cores - kCoresKeptForOthers : 1u, 1u,
                    kMostThreads);
}

unsigned DefaultNetworkThreads() {
  return NetworkThreadsFor(UsableCores());
}

}  // namespace vesk::server
