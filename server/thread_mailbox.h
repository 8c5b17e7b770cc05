#pragma once

// Included by the sources that include network.h only.

#include <functional>
#include <memory>

#include <boost/asio/io_context.hpp>

#include "async/executor.h"

namespace vesk::server::network {

class MailboxStrand;

// What other threads hand one network thread, run there in rounds: the
// answers and notifications of a commit reach a thread's connections with
// one post between them, not one each, and the connections write only once
// the round's actions are done, so that what a round brought a connection
// (a writer's answer and its own notification) leaves in one write. One per
// io context: asio::use_service<ThreadMailbox>(io). Thread-safe; what comes
// once its io context shuts down is dropped.
class ThreadMailbox final : public boost::asio::io_context::service {
 public:
  static boost::asio::io_context::id id;

  explicit ThreadMailbox(boost::asio::io_context& io);

  // A connection's way in; it may outlive the io context.
  std::shared_ptr<MailboxStrand> Strand();

 private:
  class Rounds;
  friend class MailboxStrand;
  void shutdown() override;

  const std::shared_ptr<Rounds> rounds_;
};

// A conversation's strand: its connection's thread, through the mailbox.
class MailboxStrand final : public Executor {
 public:
  explicit MailboxStrand(std::shared_ptr<ThreadMailbox::Rounds> rounds);
  // Runs action in the next round, in the order posted.
  void Post(std::function<void()> action) override;
  // Runs write in the next round, after the round's actions.
  void Write(std::function<void()> write);

 private:
  const std::shared_ptr<ThreadMailbox::Rounds> rounds_;
};

}  // namespace vesk::server::network
