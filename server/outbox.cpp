/*
 * Queues the texts and change notifications bound for one connection and hands them to its writer
 * in batches. Adders work on the queue under mutex_ and call wake_ only after releasing it. A
 * notification is queued if its subscription is open, kept in held_ if its answer is still to
 * come, and dropped otherwise. Take empties the queue and makes the notification texts outside the
 * lock; Written later takes the written bytes off the count that the cap is checked against.
 */
#include "server/outbox.h"

#include <algorithm>
#include <utility>

#include "server/wire_messages.h"

namespace vesk::server {

Outbox::Outbox(std::size_t capBytes, std::function<void()> wake)
    : capBytes_(capBytes), wake_(std::move(wake)) {}

bool Outbox::QueueLocked(Item item) {
  if (close_) return false;
  if (const auto* text = std::get_if<std::string>(&item)) waitingBytes_ += text->size();
  queue_.push_back(std::move(item));
  CheckCapLocked();
  // A writer stuck on a slow consumer's last write hears of the close too.
  const bool idle = std::exchange(writerIdle_, false);
  // The exchange clears the flag, so of three items added to an idle outbox only the first asks
  // for a wake.
  return idle || close_.has_value();
}

void Outbox::CheckCapLocked() {
  // Exactly the cap is still allowed: with a cap of 100, 100 waiting bytes pass and 101 close. A
  // verdict already set is kept.
  if (waitingBytes_ <= capBytes_ || close_) return;
  queue_.clear();
  held_.clear();
  close_ = CloseVerdict{kClosePolicy, "slow consumer: more than " + std::to_string(capBytes_) +
                                          " bytes waiting to be sent"};
}

void Outbox::Send(std::string text, std::uint64_t opensSub) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    wake = QueueLocked(std::move(text));
    if (opensSub != 0) {
      const auto held = held_.find(opensSub);
      if (held != held_.end()) {
        // Moved out of held_ before queueing, because QueueLocked runs CheckCapLocked, which may
        // clear held_.
        std::vector<Item> items = std::move(held->second);
        held_.erase(held);
        for (Item& item : items) QueueLocked(std::move(item));
        if (!close_) open_.insert(opensSub);
      }
    }
  }
  if (wake) wake_();
}

void Outbox::Notify(std::uint64_t sub, std::uint64_t seq,
                    std::shared_ptr<const services::backend::Change> change) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    Notification notification{sub, seq, std::move(change)};
    if (open_.count(sub)) {
      wake = QueueLocked(std::move(notification));
    } else if (const auto held = held_.find(sub); held != held_.end()) {
      held->second.emplace_back(std::move(notification));
    }
  }
  if (wake) wake_();
}

void Outbox::Hold(std::uint64_t sub) {
  std::lock_guard lock(mutex_);
  if (!close_) held_.try_emplace(sub);
}

void Outbox::Forget(std::uint64_t sub) {
  std::lock_guard lock(mutex_);
  held_.erase(sub);
  open_.erase(sub);
}

void Outbox::Close(CloseVerdict verdict) {
  {
    std::lock_guard lock(mutex_);
    if (close_) return;
    close_ = std::move(verdict);
    held_.clear();
    open_.clear();
    writerIdle_ = false;
  }
  wake_();
}

Outbox::Taken Outbox::Take() {
  std::deque<Item> items;
  {
    std::lock_guard lock(mutex_);
    // Idle is decided when the queue is seen empty, under the same lock
    // that adders take: whatever comes after that wakes the writer.
    if (queue_.empty()) return TakeCloseOrIdleLocked();
    items.swap(queue_);
  }
  Taken taken;
  taken.texts.reserve(items.size());
  std::size_t madeBytes = 0;
  for (Item& item : items) {
    if (auto* text = std::get_if<std::string>(&item)) {
      taken.texts.push_back(std::move(*text));
    } else {
      const Notification& notification = std::get<Notification>(item);
      taken.texts.push_back(
          NotificationText(notification.sub, notification.seq, *notification.change));
      madeBytes += taken.texts.back().size();
    }
  }
  std::lock_guard lock(mutex_);
  // A notification has no size until its text is made, so its bytes are counted here and the cap
  // is checked a second time.
  waitingBytes_ += madeBytes;
  CheckCapLocked();
  // Past the cap nothing more goes out: the close is what is left to take.
  if (close_ && waitingBytes_ > capBytes_) return TakeCloseOrIdleLocked();
  return taken;
}

Outbox::Taken Outbox::TakeCloseOrIdleLocked() {
  Taken taken;
  // When Take comes here past the cap, items may have been queued while it was making texts
  // without the lock; they must not follow the close.
  queue_.clear();
  if (close_ && !closeTaken_) {
    closeTaken_ = true;
    taken.close = close_;
  }
  writerIdle_ = true;
  return taken;
}

bool Outbox::Closing() const {
  std::lock_guard lock(mutex_);
  return close_.has_value();
}

void Outbox::Written(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  // Limited to what is counted, so the unsigned total stops at zero instead of wrapping.
  waitingBytes_ -= std::min(bytes, waitingBytes_);
}

}  // namespace vesk::server
