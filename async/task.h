#pragma once

#include <cassert>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "async/executor.h"
#include "async/failure.h"
#include "async/task_state.h"

namespace vesk {

template <class T = void>
class Task;
template <class T = void>
class Promise;

namespace detail {
template <class T>
class TaskPromise;
template <class T>
class TaskPromiseBase;
template <class T>
class TaskAwaiter;
template <class T>
class TryAwaiter;
}  // namespace detail

// A copyable handle to one outcome: it ends exactly once, with a value or a
// Failure. Every copy sees the same outcome. A function returning Task<T> may
// be a coroutine (see task_coroutine.h): `co_await task` yields the value or
// ends the awaiting flow with the same Failure.
template <class T>
class Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using ValueType = T;

  // A task nobody will end; a placeholder until a real one is assigned.
  Task() : state_(std::make_shared<detail::TaskState<T>>()) {}

  static Task FromValue(detail::Stored<T> value) requires(!std::is_void_v<T>) {
    Task task;
    task.state_->Succeed(std::move(value));
    return task;
  }
  static Task Done() requires std::is_void_v<T> {
    Task task;
    task.state_->Succeed({});
    return task;
  }
  static Task FromFailure(Failure failure) {
    Task task;
    task.state_->Fail(std::move(failure));
    return task;
  }

  bool IsDone() const { return state_->IsDone(); }
  bool Succeeded() const { return state_->Succeeded(); }
  bool Failed() const { return state_->Failed(); }

  // The failure; an empty one unless Failed().
  const Failure& Error() const {
    static const Failure none;
    const Failure* failure = state_->FailureIfAny();
    return failure ? *failure : none;
  }

  // The value; only once Succeeded().
  const detail::Stored<T>& Value() const requires(!std::is_void_v<T>) {
    const detail::Stored<T>* value = state_->ValueIfAny();
    assert(value && "Task::Value() before the task succeeded");
    return *value;
  }

  // Runs handler with this task once it has ended: on the thread that ends
  // it, or at once on this thread when it has ended already. Several
  // handlers may wait; they run in the order they were added.
  void OnDone(std::function<void(const Task&)> handler) const {
    if (!state_->AddHandlerIfPending(handler)) handler(*this);
  }

  // Whether two handles share one outcome.
  bool SameAs(const Task& other) const { return state_ == other.state_; }

  detail::TaskAwaiter<T> operator co_await() const;

 private:
  explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

  friend class Promise<T>;
  friend class detail::TaskState<T>;
  friend class detail::TaskPromiseBase<T>;
  friend class detail::TaskAwaiter<T>;
  friend class detail::TryAwaiter<T>;

  std::shared_ptr<detail::TaskState<T>> state_;
};

// The producing side of a Task. Copies share one task; only the first
// SetValue or SetFailure counts (they return whether theirs did). When the
// last copy goes away without either, the task ends as cancelled, so nobody
// waits for an answer that can no longer come.
template <class T>
class Promise {
 public:
  Promise() : core_(std::make_shared<Core>()) {}

  Task<T> GetTask() const { return Task<T>(core_->state); }

  bool SetValue(detail::Stored<T> value) const requires(!std::is_void_v<T>) {
    return core_->state->Succeed(std::move(value));
  }
  bool SetValue() const requires std::is_void_v<T> { return core_->state->Succeed({}); }
  bool SetFailure(Failure failure) const { return core_->state->Fail(std::move(failure)); }

 private:
  struct Core {
    std::shared_ptr<detail::TaskState<T>> state = std::make_shared<detail::TaskState<T>>();
    Core() = default;
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    ~Core() { state->Fail(Failure{"cancelled", true}); }
  };
  std::shared_ptr<Core> core_;
};

template <class T>
bool detail::TaskState<T>::End(std::optional<Stored<T>> value, std::optional<Failure> failure) {
  std::vector<Handler> handlers;
  {
    std::lock_guard lock(mutex_);
    if (done_) return false;
    done_ = true;
    value_ = std::move(value);
    failure_ = std::move(failure);
    handlers.swap(handlers_);
  }
  if (!handlers.empty()) {
    const Task<T> task(this->shared_from_this());
    for (Handler& handler : handlers) handler(task);
  }
  return true;
}

}  // namespace vesk

#include "async/task_coroutine.h"
