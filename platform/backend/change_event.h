#pragma once

#include <optional>
#include <string>

#include "platform/backend/snapshot.h"

namespace vesk::backend_client {

// One change notification of a subscription: either an error (the
// subscription was refused) or the subtree as it stood right after a write.
struct ChangeEvent {
  std::optional<std::string> error;
  std::optional<Snapshot> snapshot;
};

}  // namespace vesk::backend_client
