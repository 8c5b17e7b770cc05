#pragma once

#include <cstddef>

namespace vesk::services::backend {

// What writes may hold. A write past a limit fails with a message naming it
// and changes nothing. Sizes count JSON text: a value as its compact text
// would be, strings and keys by their bytes.
struct ValueLimits {
  // One write's value (its text as given, for a write of JSON text).
  std::size_t writeBytes = 64 * 1024;
  // One record as stored after a write: a second-level entry such as
  // gameRooms/<code> or usersdata/<id>, or a top-level plain value.
  std::size_t recordBytes = 1024 * 1024;
  // Levels of keys below the root, the write's path included, so that no
  // value can exhaust a stack on its way through the service or a client.
  std::size_t depth = 32;
};

}  // namespace vesk::services::backend
