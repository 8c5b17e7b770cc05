#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vesk::backend_client::detail {

// One thread running posted jobs one at a time, oldest first.
class FifoWorker {
 public:
  FifoWorker();
  // Runs the jobs still queued, then joins.
  ~FifoWorker();
  FifoWorker(const FifoWorker&) = delete;
  FifoWorker& operator=(const FifoWorker&) = delete;

  // False, and job dropped, once the worker is stopping.
  bool Post(std::function<void()> job);
  void Stop();
  // Blocks until no job is queued or running (jobs posted by jobs included).
  // True when there was nothing to wait for. Never called while held with
  // jobs queued: those wait for the release.
  bool WaitUntilIdle();
  // While held, posted jobs wait in the queue and start once released; a job
  // already running finishes. Stopping runs them regardless.
  void Hold(bool held);
  // While held: runs the queued jobs on the calling thread, oldest first,
  // with those they post; true when it ran any.
  bool RunHeld();

 private:
  void Run();
  // Runs the oldest job with the lock released meanwhile.
  void RunFirst(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;
  bool held_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vesk::backend_client::detail
