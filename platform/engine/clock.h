#pragma once

#include <cstdint>

namespace vesk::engine {

// Frame time of one device, fed by RunFrame(dt).
struct Clock {
  // Seconds since the previous frame.
  float deltaTime = 0;
  // Seconds since the Platform was made.
  double time = 0;
  std::uint64_t frameCount = 0;
};

}  // namespace vesk::engine
