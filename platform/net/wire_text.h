#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vesk::net {

// A message as the text of one frame. Never throws: text that is not valid
// UTF-8 (which the service refuses anyway) goes out with replacement
// characters.
inline std::string WireText(const nlohmann::ordered_json& message) {
  return message.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace vesk::net
