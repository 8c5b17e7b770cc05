#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vesk::server {

// The answers to one session's last requests by id, so that a request sent
// again after a reconnection (its answer lost with the old connection) is
// answered again instead of carried out twice. A request still being
// carried out holds its place: one sent again meanwhile waits for its
// answer. Thread-safe.
class AnswerCache {
 public:
  using Answered = std::function<void(const std::string& answer)>;
  struct Entry;
  using Ticket = std::shared_ptr<Entry>;

  explicit AnswerCache(std::size_t capacity) : capacity_(capacity) {}

  // A first request with id: a ticket to Fill with its answer. A request
  // with an id kept here: none, and answered runs with the kept answer, at
  // once or, while the first is still being carried out, when it is filled
  // (on the filling thread).
  Ticket Claim(std::uint64_t id, Answered answered);
  void Fill(const Ticket& ticket, std::string answer);

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, Ticket> byId_;
  std::deque<std::uint64_t> order_;  // oldest first
};

}  // namespace vesk::server
