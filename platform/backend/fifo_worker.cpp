/*
 * Runs queued jobs in order on one thread, or on a caller's thread while held. Both routes take
 * jobs through RunFirst, and running_ keeps them from overlapping. The queue and flags are guarded
 * by mutex_; wake_ signals work or stopping, idle_ the end of a job.
 */
#include "platform/backend/fifo_worker.h"

#include <utility>

namespace vesk::backend_client::detail {

FifoWorker::FifoWorker() {
  thread_ = std::thread([this] { Run(); });
}

FifoWorker::~FifoWorker() {
  Stop();
}

bool FifoWorker::Post(std::function<void()> job) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
    wake = !held_;
  }
  // A held worker is woken by the release.
  if (wake) wake_.notify_one();
  return true;
}

void FifoWorker::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

bool FifoWorker::WaitUntilIdle() {
  std::unique_lock lock(mutex_);
  const auto idle = [this] { return !running_ && jobs_.empty(); };
  if (idle()) return true;
  idle_.wait(lock, idle);
  return false;
}

void FifoWorker::Hold(bool held) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    held_ = held;
    wake = !held && !jobs_.empty();
  }
  // A host holds and releases every frame: only a release with work wakes.
  if (wake) wake_.notify_one();
}

void FifoWorker::RunFirst(std::unique_lock<std::mutex>& lock) {
  std::function<void()> job = std::move(jobs_.front());
  jobs_.pop_front();
  running_ = true;
  lock.unlock();
  job();
  // Destroys the job's captures while the lock is released and before running_ clears, so their
  // destructors may post, and a waiter sees idle only once they are gone.
  job = nullptr;
  lock.lock();
  running_ = false;
  idle_.notify_all();
}

bool FifoWorker::RunHeld() {
  std::unique_lock lock(mutex_);
  // A job the thread began before the hold finishes first.
  idle_.wait(lock, [this] { return !running_; });
  bool ran = false;
  for (; held_ && !jobs_.empty(); ran = true) RunFirst(lock);
  return ran;
}

void FifoWorker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || (!held_ && !jobs_.empty()); });
    // An empty queue here means stopping; otherwise the wait would not have ended. Remaining jobs
    // therefore run before the thread exits.
    if (jobs_.empty()) {
      idle_.notify_all();
      return;
    }
    RunFirst(lock);
  }
}

}  // namespace vesk::backend_client::detail
