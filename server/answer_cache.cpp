/*
 * Hands the first request with an id a ticket and gives repeats the same answer. Claim and Fill
 * share entries under one mutex but run callbacks after releasing it.
 */
#include "server/answer_cache.h"

#include <optional>
#include <utility>
#include <vector>

namespace vesk::server {

struct AnswerCache::Entry {
  std::optional<std::string> answer;
  std::vector<Answered> waiting;
};

AnswerCache::Ticket AnswerCache::Claim(std::uint64_t id, Answered answered) {
  std::string kept;
  {
    std::lock_guard lock(mutex_);
    const auto found = byId_.find(id);
    if (found == byId_.end()) {
      auto ticket = std::make_shared<Entry>();
      byId_.emplace(id, ticket);
      order_.push_back(id);
      // With a capacity of 2, claiming ids 1, 2 and 3 drops id 1.
      if (order_.size() > capacity_) {
        // A request still being carried out keeps its ticket, and its
        // waiters with it.
        byId_.erase(order_.front());
        order_.pop_front();
      }
      return ticket;
    }
    Entry& entry = *found->second;
    if (!entry.answer) {
      entry.waiting.push_back(std::move(answered));
      return nullptr;
    }
    kept = *entry.answer;
  }
  answered(kept);
  return nullptr;
}

void AnswerCache::Fill(const Ticket& ticket, std::string answer) {
  std::vector<Answered> waiting;
  {
    std::lock_guard lock(mutex_);
    // Stored under the same lock that takes the waiters, so a concurrent Claim either joins them
    // or finds the answer.
    ticket->answer = std::move(answer);
    waiting.swap(ticket->waiting);
  }
  for (const Answered& answered : waiting) answered(*ticket->answer);
}

}  // namespace vesk::server
