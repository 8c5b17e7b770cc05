#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "device/app_instance.h"
#include "async/task.h"

namespace vesk::testing {

// Runs the device's frames (1/60 s each) until task ends. Between frames it
// waits, in real time, for a worker thread to hand work to the main thread,
// so frame time passes only while there is main-thread work to do.
template <class T>
Task<T> AwaitOnFrames(AppInstance& device, const Task<T>& task) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!task.IsDone()) {
    while (!task.IsDone() && device.MainThread().Empty()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "an operation never ended";
        return task;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    if (!task.IsDone()) device.RunFrame(1.0f / 60.0f);
  }
  return task;
}

}  // namespace vesk::testing
