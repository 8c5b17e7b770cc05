#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vesk::server {

// A connection the server can ask to stop.
class Link {
 public:
  virtual ~Link() = default;
  // Finish what was read, then close as going away. Any thread.
  virtual void Stop() = 0;
};

// The WebSocket connections the server holds: counted per address for the
// cap, and all of them for a stop. Thread-safe.
class LiveLinks {
 public:
  explicit LiveLinks(std::size_t perAddress) : perAddress_(perAddress) {}

  struct Entered {
    std::uint64_t id = 0;
    // Its address already has the most connections it may.
    bool overCap = false;
  };
  // A link from address (its IP). A link entering while the server stops
  // is asked to stop at once.
  Entered Enter(const std::string& address, std::weak_ptr<Link> link);
  void Leave(std::uint64_t id);

  // Asks every link to stop and waits until all have left, at most timeout;
  // whether they did.
  bool StopAll(std::chrono::milliseconds timeout);

 private:
  struct Entry {
    std::string address;
    std::weak_ptr<Link> link;
  };
  const std::size_t perAddress_;
  std::mutex mutex_;
  std::condition_variable left_;
  std::unordered_map<std::uint64_t, Entry> links_;
  std::unordered_map<std::string, std::size_t> perAddressCount_;
  std::uint64_t lastId_ = 0;
  bool stopping_ = false;
};

}  // namespace vesk::server
