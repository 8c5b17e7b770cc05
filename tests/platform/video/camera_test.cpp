#include "platform/video/generated_camera.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

namespace vesk::video_client {
namespace {

Rgb At(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
  const auto* p = rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
  return {p[0], p[1], p[2]};
}

TEST(GeneratedCameraTest, ShowsTheUidsColourDigitsAndMovement) {
  GeneratedCamera camera;
  constexpr int kWidth = 240;
  constexpr int kHeight = 320;
  constexpr Uid kUid = 3456;
  std::vector<std::uint8_t> early(kWidth * kHeight * 4);
  std::vector<std::uint8_t> later(early.size());
  ASSERT_TRUE(camera.Capture({kWidth, kHeight, 0.0, kUid}, early));
  ASSERT_TRUE(camera.Capture({kWidth, kHeight, 1.0, kUid}, later));

  const Rgb colour = GeneratedCamera::ColourOf(kUid);
  for (auto [x, y] :
       {std::pair{0, 0}, {kWidth - 1, 0}, {0, kHeight - 1}, {kWidth - 1, kHeight - 1}, {4, 44}}) {
    EXPECT_EQ(At(early, kWidth, x, y), colour) << x << "," << y;
    EXPECT_EQ(At(later, kWidth, x, y), colour) << x << "," << y;
  }
  // Digits in the middle: more than the background there.
  std::set<std::tuple<int, int, int>> middle;
  for (int x = 40; x < 200; ++x) {
    const Rgb p = At(early, kWidth, x, kHeight / 2);
    middle.insert({p.r, p.g, p.b});
  }
  EXPECT_GE(middle.size(), 2u);
  EXPECT_NE(early, later);  // the ball has moved
}

TEST(GeneratedCameraTest, NeighbouringUidsGetDistinctColours) {
  std::set<std::tuple<int, int, int>> colours;
  for (Uid uid = 1; uid <= 5; ++uid) {
    const Rgb c = GeneratedCamera::ColourOf(uid);
    colours.insert({c.r, c.g, c.b});
  }
  EXPECT_EQ(colours.size(), 5u);
}

}  // namespace
}  // namespace vesk::video_client
