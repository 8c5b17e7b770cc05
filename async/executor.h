#pragma once

#include <functional>

namespace vesk {

// Something that runs posted actions later, typically on one chosen thread
// (an instance's main-thread queue).
struct Executor {
  virtual ~Executor() = default;
  virtual void Post(std::function<void()> action) = 0;
};

}  // namespace vesk
