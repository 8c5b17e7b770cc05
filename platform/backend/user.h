#pragma once

#include <string>

namespace vesk::backend_client {

// A signed-in account: its stable id, its display name (empty unless set)
// and its e-mail address.
struct User {
  std::string uid;
  std::string displayName;
  std::string email;

  friend bool operator==(const User&, const User&) = default;
};

}  // namespace vesk::backend_client
