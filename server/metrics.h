#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vesk::server {

// What /metrics shows, counted as the server goes. Thread-safe.
class Metrics {
 public:
  // Upper bounds of the notification latency buckets, in seconds.
  static constexpr std::array<double, 12> kLatencyBounds = {
      0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 1.0};

  void ConnectionOpened() { connections_.fetch_add(1, std::memory_order_relaxed); }
  void ConnectionClosed() { connections_.fetch_sub(1, std::memory_order_relaxed); }
  void Wrote(bool refused);
  // From a write's arrival to its notifications handed to the send queues.
  void NotificationLatency(std::chrono::nanoseconds latency);

  // The Prometheus text exposition, with rooms (the children of gameRooms).
  std::string Text(std::size_t rooms) const;

 private:
  std::atomic<std::int64_t> connections_{0};
  std::atomic<std::uint64_t> writes_{0};
  std::atomic<std::uint64_t> refusedWrites_{0};
  std::array<std::atomic<std::uint64_t>, kLatencyBounds.size() + 1> latencyBuckets_{};
  std::atomic<std::uint64_t> latencyNanos_{0};
};

}  // namespace vesk::server
