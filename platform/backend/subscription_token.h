#pragma once

#include <cstdint>

namespace vesk::backend_client {

// Names one subscription of one client; 0 names none.
struct SubscriptionToken {
  std::uint64_t id = 0;

  bool Valid() const { return id != 0; }
  friend bool operator==(const SubscriptionToken&, const SubscriptionToken&) = default;
};

}  // namespace vesk::backend_client
