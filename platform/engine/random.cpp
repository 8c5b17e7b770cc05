/*
 * Maps 32-bit draws of the Mersenne Twister to integers and floats in a range.
 */
#include "platform/engine/random.h"

namespace vesk::engine {

int Random::Range(int a, int b) {
  if (b <= a) return a;
  // Taken in 64 bits because b - a can pass the range of int: from -2147483648 to 2147483647 the
  // span is 4294967295.
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - a);
  // Rejection keeps every value equally likely.
  const std::uint64_t limit = (std::uint64_t{1} << 32) - ((std::uint64_t{1} << 32) % span);
  std::uint64_t draw;
  do {
    draw = engine_();
  } while (draw >= limit);
  return static_cast<int>(static_cast<std::int64_t>(a) + static_cast<std::int64_t>(draw % span));
}

float Random::Value() {
  return static_cast<float>(static_cast<double>(engine_()) / 4294967295.0);
}

float Random::Range(float a, float b) {
  return a + (b - a) * Value();
}

}  // namespace vesk::engine
