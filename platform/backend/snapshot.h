#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vesk::backend_client {

// The value at a path as it stood at one moment. value is null when nothing
// is stored there; lists come back as arrays.
struct Snapshot {
  bool exists = false;
  nlohmann::ordered_json value;

  // The value as JSON text ("null" when nothing is stored). Never throws:
  // text that is not valid UTF-8 (which the service refuses to store) would
  // come out with replacement characters.
  std::string RawJson() const {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }
};

}  // namespace vesk::backend_client
