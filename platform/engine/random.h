#pragma once

#include <cstdint>
#include <random>

namespace vesk::engine {

// One device's random numbers; the same seed gives the same sequence.
class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}

  void Seed(std::uint32_t seed) { engine_.seed(seed); }
  // Uniform integer in [a, b); a when b <= a.
  int Range(int a, int b);
  // Uniform float in [a, b].
  float Range(float a, float b);
  // Uniform float in [0, 1].
  float Value();

 private:
  std::mt19937 engine_;
};

}  // namespace vesk::engine
