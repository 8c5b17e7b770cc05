#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "server/close_verdict.h"
#include "services/backend/change.h"

namespace vesk::server {

// What one connection has to send, in order: texts, and change
// notifications that are turned into text only when the connection's writer
// takes them, off the writing thread's lock. The notifications of a
// subscription wait until its answer is out. Past capBytes waiting to be
// written the client counts as a slow consumer: what waits is dropped and
// the writer is asked to close. Any thread adds; the connection's writer
// takes. Thread-safe.
class Outbox {
 public:
  // wake runs, on the adding thread, when something comes to an outbox the
  // writer had emptied, so it comes to take it, and when a close becomes
  // due.
  Outbox(std::size_t capBytes, std::function<void()> wake);

  // opensSub: the answer to the subscription of that id, whose held
  // notifications follow it.
  void Send(std::string text, std::uint64_t opensSub = 0);
  // Called by a change sink: only queues.
  void Notify(std::uint64_t sub, std::uint64_t seq,
              std::shared_ptr<const services::backend::Change> change);
  // The notifications of sub wait for its answer (Send with opensSub).
  void Hold(std::uint64_t sub);
  // Drops what sub has waiting and what comes for it later.
  void Forget(std::uint64_t sub);
  // Ends the connection with verdict once what is queued is sent; nothing
  // sent later goes out.
  void Close(CloseVerdict verdict);

  // For the writer: the texts to write, in order, then the close when it
  // is due (once).
  struct Taken {
    std::vector<std::string> texts;
    std::optional<CloseVerdict> close;
  };
  Taken Take();
  // The writer has written bytes of what it took.
  void Written(std::size_t bytes);
  // Whether a close is due: the writer then ends a write that does not
  // finish.
  bool Closing() const;

 private:
  struct Notification {
    std::uint64_t sub;
    std::uint64_t seq;
    std::shared_ptr<const services::backend::Change> change;
  };
  using Item = std::variant<std::string, Notification>;

  // Under mutex_: queues item and tells whether the writer must be woken.
  bool QueueLocked(Item item);
  // Under mutex_: past the cap, drops everything and closes.
  void CheckCapLocked();
  // Under mutex_, with nothing (more) to send: the close when it is due,
  // and the writer idle, so that the next item wakes it.
  Taken TakeCloseOrIdleLocked();

  const std::size_t capBytes_;
  const std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::deque<Item> queue_;
  std::unordered_map<std::uint64_t, std::vector<Item>> held_;
  std::unordered_set<std::uint64_t> open_;
  // Text queued or taken and not yet written.
  std::size_t waitingBytes_ = 0;
  bool writerIdle_ = true;
  std::optional<CloseVerdict> close_;
  bool closeTaken_ = false;
};

}  // namespace vesk::server
