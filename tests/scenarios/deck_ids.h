#pragma once

#include <cstdint>
#include <vector>

namespace vesk::testing {

// Card ids the scenarios stack their decks with.
namespace card {
inline constexpr std::int32_t kBlue7 = 13;
inline constexpr std::int32_t kBlue7b = 14;
inline constexpr std::int32_t kBlue9 = 17;
inline constexpr std::int32_t kBlueDraw2 = 19;
inline constexpr std::int32_t kBlueReverse = 21;
inline constexpr std::int32_t kBlueSkip = 23;
inline constexpr std::int32_t kGreen4 = 33;
inline constexpr std::int32_t kGreenDraw2 = 44;
inline constexpr std::int32_t kDraw4 = 100;
inline constexpr std::int32_t kDraw4b = 101;
inline constexpr std::int32_t kWild = 104;
}  // namespace card

// Six blue number cards (1, 1, 2, 2, 3, 3): they all follow a blue card.
inline std::vector<std::int32_t> BlueHand(std::int32_t first) {
  return {first, 1, 2, 3, 4, 5, 6};
}
// Green 1 to 4, red 1 to 4: nothing of them follows a blue 9 or a blue 7.
inline std::vector<std::int32_t> GreenHand() {
  return {26, 27, 28, 29, 30, 31, 32};
}
inline std::vector<std::int32_t> RedHand() {
  return {51, 52, 53, 54, 55, 56, 57};
}

}  // namespace vesk::testing
