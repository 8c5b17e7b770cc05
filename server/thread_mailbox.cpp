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
    std::vector<std::function<void()>> actions, writes;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      actions.swap(actions_);
      writes.swap(writes_);
    }
    // What they hold goes unlocked: a connection's end may post again.
  }

 private:
  void Run() {
    std::vector<std::function<void()>> actions, writes;
    {
      std::lock_guard lock(mutex_);
      scheduled_ = false;
      actions.swap(actions_);
      writes.swap(writes_);
    }
    for (const auto& action : actions) action();
    for (const auto& write : writes) write();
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
