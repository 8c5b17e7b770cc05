#pragma once

// Coroutine support for Task<T>; included by task.h.
//
// A flow starts at once and runs until its first co_await of a task that has
// not ended. A task that has ended already does not suspend the flow, so long
// chains of ready results never recurse. Without ResumeOn a flow resumes on
// the thread that ended the awaited task; after `co_await ResumeOn(executor,
// alive)` every later resumption is posted to that executor, and when alive
// has expired by then the flow's frame is destroyed instead and its own task
// ends as cancelled (its screen was torn down while it waited).

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "async/executor.h"
#include "async/failure.h"
#include "async/task.h"

namespace vesk {

namespace detail {

struct ResumeOnRequest {
  Executor* executor;
  std::weak_ptr<void> alive;
  bool watchesAlive;
};

inline Failure CancelledFailure() {
  return Failure{"cancelled", true};
}

// What the awaiters need from the promise of any flow.
class FlowContext {
 public:
  Executor* executor() const { return executor_; }
  bool AliveExpired() const { return watchesAlive_ && alive_.expired(); }

 protected:
  void Apply(const ResumeOnRequest& request) {
    executor_ = request.executor;
    alive_ = request.alive;
    watchesAlive_ = request.watchesAlive;
  }

 private:
  Executor* executor_ = nullptr;
  std::weak_ptr<void> alive_;
  bool watchesAlive_ = false;
};

// Continues a suspended flow: resumes it, or ends it with failure (an awaited
// task failed) or as cancelled (its alive token expired).
template <class P>
void Step(std::coroutine_handle<P> flow, const std::optional<Failure>& failure) {
  if (flow.promise().AliveExpired()) {
    P::Abort(flow, CancelledFailure());
  } else if (failure) {
    P::Abort(flow, *failure);
  } else {
    flow.resume();
  }
}

// A posted continuation that never ran (its executor went away with it
// queued) still ends the flow, as cancelled, rather than leaking its frame.
template <class P>
class PostedStep {
 public:
  PostedStep(std::coroutine_handle<P> flow, std::optional<Failure> failure)
      : flow_(flow), failure_(std::move(failure)) {}
  PostedStep(const PostedStep&) = delete;
  PostedStep& operator=(const PostedStep&) = delete;
  ~PostedStep() {
    if (!ran_) P::Abort(flow_, CancelledFailure());
  }
  void Run() {
    if (ran_) return;
    ran_ = true;
    Step(flow_, failure_);
  }

 private:
  std::coroutine_handle<P> flow_;
  std::optional<Failure> failure_;
  bool ran_ = false;
};

template <class P>
void Continue(std::coroutine_handle<P> flow, std::optional<Failure> failure) {
  Executor* executor = flow.promise().executor();
  if (!executor) {
    Step(flow, failure);
    return;
  }
  auto step = std::make_shared<PostedStep<P>>(flow, std::move(failure));
  executor->Post([step] { step->Run(); });
}

template <class T>
class TaskPromiseBase : public FlowContext {
 public:
  Task<T> get_return_object() { return Task<T>(state_); }
  std::suspend_never initial_suspend() noexcept { return {}; }

  // Ends the task only once the frame is gone, so that whatever the task's
  // handlers start does not run on top of a half-finished frame.
  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> flow) noexcept {
      TaskPromiseBase& promise = flow.promise();
      std::shared_ptr<TaskState<T>> state = std::move(promise.state_);
      std::optional<Stored<T>> result = std::move(promise.result_);
      std::optional<Failure> failure = std::move(promise.failure_);
      flow.destroy();
      if (failure) {
        state->Fail(std::move(*failure));
      } else if (result) {
        state->Succeed(std::move(*result));
      } else {
        state->Fail(Failure{"flow ended without a result"});
      }
    }
    void await_resume() const noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }

  void unhandled_exception() noexcept {
    try {
      throw;
    } catch (const std::exception& error) {
      failure_ = Failure{std::string("unexpected exception: ") + error.what()};
    } catch (...) {
      failure_ = Failure{"unexpected exception"};
    }
  }

  std::suspend_never await_transform(const ResumeOnRequest& request) {
    Apply(request);
    return {};
  }
  template <class A>
  requires(!std::is_same_v<std::remove_cvref_t<A>, ResumeOnRequest>) A &&
      await_transform(A&& awaitable) {
    return std::forward<A>(awaitable);
  }

  // Ends a suspended flow without resuming it: its frame is destroyed, then
  // its task ends with failure.
  template <class P>
  static void Abort(std::coroutine_handle<P> flow, Failure failure) {
    std::shared_ptr<TaskState<T>> state = flow.promise().state_;
    flow.destroy();
    state->Fail(std::move(failure));
  }

 protected:
  std::shared_ptr<TaskState<T>> state_ = std::make_shared<TaskState<T>>();
  std::optional<Stored<T>> result_;
  std::optional<Failure> failure_;
};

template <class T>
class TaskPromise : public TaskPromiseBase<T> {
 public:
  template <class V>
  void return_value(V&& value) {
    this->result_.emplace(std::forward<V>(value));
  }
};

template <>
class TaskPromise<void> : public TaskPromiseBase<void> {
 public:
  void return_void() { this->result_.emplace(); }
};

// `co_await task`: the value, or the flow ends with the task's failure.
template <class T>
class TaskAwaiter {
 public:
  explicit TaskAwaiter(Task<T> task) : task_(std::move(task)) {}

  bool await_ready() const noexcept { return task_.Succeeded(); }

  template <class P>
  bool await_suspend(std::coroutine_handle<P> flow) {
    // The frame, and this awaiter in it, may be gone as soon as the handler
    // is registered: only locals from here on.
    std::shared_ptr<TaskState<T>> state = task_.state_;
    if (const Failure* failure = state->FailureIfAny()) {
      P::Abort(flow, *failure);
      return true;
    }
    typename TaskState<T>::Handler handler = [flow](const Task<T>& done) {
      Continue(flow, done.Failed() ? std::optional<Failure>(done.Error()) : std::nullopt);
    };
    if (state->AddHandlerIfPending(handler)) return true;
    if (const Failure* failure = state->FailureIfAny()) {
      P::Abort(flow, *failure);
      return true;
    }
    return false;  // it ended meanwhile: go on at once
  }

  decltype(auto) await_resume() const {
    if constexpr (!std::is_void_v<T>) return task_.Value();
  }

 private:
  Task<T> task_;
};

// `co_await Try(task)`: the ended task itself, failed or not.
template <class T>
class TryAwaiter {
 public:
  explicit TryAwaiter(Task<T> task) : task_(std::move(task)) {}

  bool await_ready() const noexcept { return task_.IsDone(); }

  template <class P>
  bool await_suspend(std::coroutine_handle<P> flow) {
    std::shared_ptr<TaskState<T>> state = task_.state_;
    typename TaskState<T>::Handler handler = [flow](const Task<T>&) {
      Continue(flow, std::nullopt);
    };
    return state->AddHandlerIfPending(handler);
  }

  Task<T> await_resume() const { return task_; }

 private:
  Task<T> task_;
};

}  // namespace detail

template <class T>
detail::TaskAwaiter<T> Task<T>::operator co_await() const {
  return detail::TaskAwaiter<T>(*this);
}

// Inside a flow: `Task<T> done = co_await Try(task);` waits without ending
// the flow on failure, so it can inspect the failure and go on.
template <class T>
detail::TryAwaiter<T> Try(const Task<T>& task) {
  return detail::TryAwaiter<T>(task);
}

// Inside a flow: every later co_await resumes through executor; with alive
// given, a resumption after alive expired ends the flow instead.
inline detail::ResumeOnRequest ResumeOn(Executor& executor, std::weak_ptr<void> alive = {}) {
  // An expired token still names its owner; only a default one watches nothing.
  const std::weak_ptr<void> none;
  const bool given = alive.owner_before(none) || none.owner_before(alive);
  return detail::ResumeOnRequest{&executor, std::move(alive), given};
}

}  // namespace vesk
