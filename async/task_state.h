#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "async/failure.h"

namespace vesk {

template <class T>
class Task;

namespace detail {

// Stands in for the value of a Task<void>.
struct Unit {};

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;

// The shared outcome behind every copy of one Task. It ends once; after that
// the outcome never changes, so it may be read without the lock once IsDone()
// has been seen. Handlers run outside the lock, on the thread that ends it.
template <class T>
class TaskState : public std::enable_shared_from_this<TaskState<T>> {
 public:
  using Handler = std::function<void(const Task<T>&)>;

  bool IsDone() const {
    std::lock_guard lock(mutex_);
    return done_;
  }
  bool Succeeded() const {
    std::lock_guard lock(mutex_);
    return done_ && value_.has_value();
  }
  bool Failed() const {
    std::lock_guard lock(mutex_);
    return done_ && failure_.has_value();
  }
  const Failure* FailureIfAny() const {
    std::lock_guard lock(mutex_);
    return failure_ ? &*failure_ : nullptr;
  }
  const Stored<T>* ValueIfAny() const {
    std::lock_guard lock(mutex_);
    return value_ ? &*value_ : nullptr;
  }

  bool Succeed(Stored<T> value) { return End(std::move(value), std::nullopt); }
  bool Fail(Failure failure) { return End(std::nullopt, std::move(failure)); }

  // Keeps the handler for the end; false (handler dropped) when already ended.
  bool AddHandlerIfPending(Handler& handler) {
    std::lock_guard lock(mutex_);
    if (done_) return false;
    handlers_.push_back(std::move(handler));
    return true;
  }

 private:
  bool End(std::optional<Stored<T>> value, std::optional<Failure> failure);

  mutable std::mutex mutex_;
  bool done_ = false;
  std::optional<Stored<T>> value_;
  std::optional<Failure> failure_;
  std::vector<Handler> handlers_;
};

}  // namespace detail
}  // namespace vesk
