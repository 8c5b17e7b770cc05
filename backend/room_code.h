#pragma once

#include <string_view>

namespace vesk {

// A room code is exactly 8 decimal digits. A name that is not one names no
// room, so a typed or stored name can never form a path outside
// gameRooms/{code}. Codes hold no letters, so lower-casing one changes nothing.
inline bool IsRoomCode(std::string_view name) {
  if (name.size() != 8) return false;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace vesk
