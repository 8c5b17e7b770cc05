#pragma once

#include <string>

namespace vesk {

// Why an operation did not succeed. `cancelled` marks an operation that was
// called off (its owner went away, or the service reports it as cancelled)
// rather than one that went wrong.
struct Failure {
  std::string message;
  bool cancelled = false;
};

}  // namespace vesk
