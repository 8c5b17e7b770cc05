/*
 * Reads monotonic time in whole milliseconds, so changes to the wall clock never shift it.
 */
#include "services/video/clock.h"

namespace vesk::services::video {

std::chrono::milliseconds SteadyClock::Now() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace vesk::services::video
