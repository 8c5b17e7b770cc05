/*
 * Counts events in relaxed atomics and renders them as Prometheus text. Recording takes no lock,
 * and Text loads the values one by one, so a scrape during updates may mix values from slightly
 * different moments.
 */
#include "server/metrics.h"

#include <cstdio>

namespace vesk::server {

namespace {

// Nine significant digits without trailing zeros, so the bound 1.0 becomes "1" and 0.00025 stays
// "0.00025".
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace

void Metrics::Wrote(bool refused) {
  writes_.fetch_add(1, std::memory_order_relaxed);
  // A refused write counts in both totals, so the refused ones are a part of writes_ and not an
  // addition to it.
  if (refused) refusedWrites_.fetch_add(1, std::memory_order_relaxed);
}

void Metrics::NotificationLatency(std::chrono::nanoseconds latency) {
  const double seconds = std::chrono::duration<double>(latency).count();
  // Finds the first bound that is not below the latency: 3 ms passes 0.0025 and stops at 0.005,
  // index 5. Anything above 1 second ends at index 12, the extra slot beyond the bounds.
  std::size_t bucket = 0;
  while (bucket < kLatencyBounds.size() && seconds > kLatencyBounds[bucket]) ++bucket;
  latencyBuckets_[bucket].fetch_add(1, std::memory_order_relaxed);
  latencyNanos_.fetch_add(static_cast<std::uint64_t>(latency.count()), std::memory_order_relaxed);
}

std::string Metrics::Text(std::size_t rooms) const {
  std::string text;
  auto metric = [&text](const char* name, const char* type, const char* help) {
    text += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  };
  metric("vesk_connections", "gauge", "Open WebSocket connections.");
  text += "vesk_connections " + std::to_string(connections_.load(std::memory_order_relaxed)) + "\n";
  metric("vesk_rooms", "gauge", "Game rooms in the database.");
  text += "vesk_rooms " + std::to_string(rooms) + "\n";
  metric("vesk_writes_total", "counter", "Write requests carried out.");
  text += "vesk_writes_total " + std::to_string(writes_.load(std::memory_order_relaxed)) + "\n";
  metric("vesk_refused_writes_total", "counter", "Write requests the service refused.");
  text += "vesk_refused_writes_total " +
          std::to_string(refusedWrites_.load(std::memory_order_relaxed)) + "\n";
  metric("vesk_notification_latency_seconds", "histogram",
         "From a write's arrival to its notifications handed to the send queues.");
  // Each stored bucket counts only its own range, while the format wants every bucket to include
  // the smaller ones: stored counts of 2, 0, 3 are printed as 2, 2, 5.
  std::uint64_t cumulative = 0;
  // Runs one step past the bounds to print the extra slot as +Inf.
  for (std::size_t i = 0; i <= kLatencyBounds.size(); ++i) {
    cumulative += latencyBuckets_[i].load(std::memory_order_relaxed);
    const std::string bound = i < kLatencyBounds.size() ? Number(kLatencyBounds[i]) : "+Inf";
    text += "vesk_notification_latency_seconds_bucket{le=\"" + bound + "\"} " +
            std::to_string(cumulative) + "\n";
  }
  text += "vesk_notification_latency_seconds_sum " +
          Number(static_cast<double>(latencyNanos_.load(std::memory_order_relaxed)) * 1e-9) + "\n";
  // The buckets' total, so a scrape never sees the two disagree.
  text += "vesk_notification_latency_seconds_count " + std::to_string(cumulative) + "\n";
  return text;
}

}  // namespace vesk::server
