#include "server/thread_mailbox.h"

#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>

namespace vesk::server::network {

boost::asio::io_context::id ThreadMailbox::id;

// Shared with the strands, which may outlive the io context.
class ThreadMailbox::Rounds final : public std::enable_shared_from_this<Rounds> {
 public:
  explicit Rounds(boost::asio::io_context& io) : io_(io) {}

  void Add(bool write, std::function<void()> run) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    (write ? writes_ : actions_).push_back(std::move(run));
    // Under the lock, so that no post reaches an io context once closed.
    if (!std::exchange(scheduled_, true)) {
      boost::asio::post(io_, [self = shared_from_this()] { self->Run(); });
    }
  }

  void Close() {
    Round dropped;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      dropped = TakeLocked();
    }
    // What it holds goes unlocked: a connection's end may post again.
  }

 private:
  struct Round {
    std::vector<std::function<void()>> actions;
    std::vector<std::function<void()>> writes;
  };

  // Under mutex_: what has come so far; the next Add schedules a round.
  Round TakeLocked() {
    Round round;
    round.actions.swap(actions_);
    round.writes.swap(writes_);
    scheduled_ = false;
    return round;
  }

  void Run() {
    Round round;
    {
      std::lock_guard lock(mutex_);
      round = TakeLocked();
    }
    for (const auto& action : round.actions) action();
    for (const auto& write : round.writes) write();
  }

  boost::asio::io_context& io_;
  std::mutex mutex_;
  std::vector<std::function<void()>> actions_;
  std::vector<std::function<void()>> writes_;
  bool scheduled_ = false;
  bool closed_ = false;
};

ThreadMailbox::ThreadMailbox(boost::asio::io_context& io)
    : boost::asio::io_context::service(io), rounds_(std::make_shared<Rounds>(io)) {}

std::shared_ptr<MailboxStrand> ThreadMailbox::Strand() {
  return std::make_shared<MailboxStrand>(rounds_);
}

void ThreadMailbox::shutdown() {
  rounds_->Close();
}

MailboxStrand::MailboxStrand(std::shared_ptr<ThreadMailbox::Rounds> rounds)
    : rounds_(std::move(rounds)) {}

void MailboxStrand::Post(std::function<void()> action) {
  rounds_->Add(false, std::move(action));
}

void MailboxStrand::Write(std::function<void()> write) {
  rounds_->Add(true, std::move(write));
}

}  // namespace vesk::server::network
