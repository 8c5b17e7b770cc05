#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vesk::backend_client {

// The value at a path as it stood at one moment. value is null when nothing
// is stored there; lists come back as arrays.
struct Snapshot {
  bool exists = false;
  nlohmann::ordered_json value;

  // The value as JSON text ("null" when nothing is stored).
  std::string RawJson() const { return value.dump(); }
};

}  // namespace vesk::backend_client
