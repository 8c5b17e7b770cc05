#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

namespace vesk::engine {

using ListenerId = std::uint64_t;

// A list of listeners called in the order they were added. Listeners may add
// or remove listeners (themselves included) while the event runs: a removed
// one is not called any more, an added one is called from the next Invoke on.
template <class... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;

  ListenerId AddListener(Listener listener) {
    const ListenerId id = ++lastId_;
    const bool empty = !listener;
    listeners_.push_back({id, std::move(listener), empty});
    return id;
  }

  void RemoveListener(ListenerId id) {
    for (auto& entry : listeners_) {
      if (entry.id == id) entry.removed = true;
    }
    Compact();
  }

  void RemoveAllListeners() {
    for (auto& entry : listeners_) entry.removed = true;
    Compact();
  }

  std::size_t ListenerCount() const {
    std::size_t count = 0;
    for (const auto& entry : listeners_) count += entry.removed ? 0 : 1;
    return count;
  }

  void Invoke(Args... args) {
    struct Running {
      Event& event;
      explicit Running(Event& e) : event(e) { ++event.depth_; }
      ~Running() {
        --event.depth_;
        event.Compact();
      }
    } running(*this);
    const std::size_t count = listeners_.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (!listeners_[i].removed) listeners_[i].listener(args...);
    }
  }

 private:
  struct Entry {
    ListenerId id;
    Listener listener;
    // Marked rather than erased so a running listener is never freed under itself.
    bool removed = false;
  };

  void Compact() {
    if (depth_ > 0) return;
    std::erase_if(listeners_, [](const Entry& entry) { return entry.removed; });
  }

  // A deque keeps a running listener in place while another one is added.
  std::deque<Entry> listeners_;
  ListenerId lastId_ = 0;
  int depth_ = 0;
};

}  // namespace vesk::engine
