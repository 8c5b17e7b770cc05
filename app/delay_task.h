#pragma once

#include "platform/async/task.h"
#include "platform/engine/platform.h"

namespace vesk {

// A Task that ends after `seconds` of the device's frame time (on the main
// thread, in the frame's timer step).
inline Task<void> DelayTask(engine::Platform& platform, double seconds) {
  Promise<void> promise;
  platform.Timers().After(seconds, [promise] { promise.SetValue(); });
  return promise.GetTask();
}

}  // namespace vesk
