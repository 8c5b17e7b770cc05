/*
 * Keeps a table of links and a count per address under one mutex. Enter adds to both, Leave takes
 * away from both and wakes StopAll, which waits for the table to empty. Links are held weakly, and
 * their Stop is called with the mutex released, so it may call Leave itself.
 */
#include "server/live_links.h"

#include <utility>
#include <vector>

namespace vesk::server {

LiveLinks::Entered LiveLinks::Enter(const std::string& address, std::weak_ptr<Link> link) {
  Entered entered;
  bool stopping = false;
  {
    std::lock_guard lock(mutex_);
    entered.id = ++lastId_;
    std::size_t& count = perAddressCount_[address];
    // A link over the cap is counted and stored as well, so it too must Leave. With a cap of 2,
    // the third gets overCap.
    entered.overCap = count >= perAddress_;
    ++count;
    links_.emplace(entered.id, Entry{address, link});
    stopping = stopping_;
  }
  if (stopping) {
    if (const auto live = link.lock()) live->Stop();
  }
  return entered;
}

void LiveLinks::Leave(std::uint64_t id) {
  {
    std::lock_guard lock(mutex_);
    const auto found = links_.find(id);
    if (found == links_.end()) return;
    const auto count = perAddressCount_.find(found->second.address);
    if (--count->second == 0) perAddressCount_.erase(count);
    links_.erase(found);
  }
  left_.notify_all();
}

bool LiveLinks::StopAll(std::chrono::milliseconds timeout) {
  std::vector<std::weak_ptr<Link>> links;
  {
    std::lock_guard lock(mutex_);
    // Set under the same lock as the copy below, so a link entering concurrently is either in the
    // copy or sees stopping_ in Enter.
    stopping_ = true;
    for (const auto& [id, entry] : links_) links.push_back(entry.link);
  }
  for (const std::weak_ptr<Link>& link : links) {
    if (const auto live = link.lock()) live->Stop();
  }
  std::unique_lock lock(mutex_);
  return left_.wait_for(lock, timeout, [this] { return links_.empty(); });
}

}  // namespace vesk::server
