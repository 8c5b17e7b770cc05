#include "platform/video/generated_camera.h"

#include "platform/video/frame_mark.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// What a video codec does to a picture, roughly: edges smeared, a little
// noise everywhere.
std::vector<std::uint8_t> Smeared(const std::vector<std::uint8_t>& rgba, int width, int height) {
  std::vector<std::uint8_t> out(rgba);
  for (int y = 1; y + 1 < height; ++y) {
    for (int x = 1; x + 1 < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) sum += rgba[((y + dy) * width + x + dx) * 4 + c];
        }
        const int noise = ((x * 7 + y * 13) % 41) - 20;
        out[(y * width + x) * 4 + c] =
            static_cast<std::uint8_t>(std::clamp(sum / 9 + noise, 0, 255));
      }
    }
  }
  return out;
}

// The centred part of a picture, as a video surface of another shape shows it.
std::vector<std::uint8_t> Crop(const std::vector<std::uint8_t>& rgba, int width, int height,
                               int cropWidth, int cropHeight) {
  std::vector<std::uint8_t> out;
  const int left = (width - cropWidth) / 2;
  const int top = (height - cropHeight) / 2;
  for (int y = top; y < top + cropHeight; ++y) {
    out.insert(out.end(), rgba.begin() + (y * width + left) * 4,
               rgba.begin() + (y * width + left + cropWidth) * 4);
  }
  return out;
}

TEST(FrameMarkTest, TheCamerasMarkReadsBackThroughSmearingAndCrops) {
  GeneratedCamera camera;
  constexpr int kWidth = 240;
  constexpr int kHeight = 320;
  struct Case {
    Uid uid;
    std::uint32_t frame;
    int cropWidth;
    int cropHeight;
  };
  // A remote tile's shape crops rows, the local tile's columns.
  for (const Case& c : {Case{1, 1, kWidth, kHeight}, Case{4294967295u, 4294967295u, kWidth, 271},
                        Case{3456, 17, 200, kHeight}, Case{2636025932u, 65536, kWidth, kHeight}}) {
    SCOPED_TRACE(c.uid);
    std::vector<std::uint8_t> rgba(kWidth * kHeight * 4);
    // The ball passes over the mark at some time; any time must read.
    ASSERT_TRUE(camera.Capture({kWidth, kHeight, c.frame * 0.37, c.uid, c.frame}, rgba));
    const auto shown = Crop(Smeared(rgba, kWidth, kHeight), kWidth, kHeight, c.cropWidth,
                            c.cropHeight);
    EXPECT_EQ(ReadFrameMark(shown, c.cropWidth, c.cropHeight, kWidth, kHeight),
              (FrameMark{c.uid, c.frame}));
  }
}

TEST(FrameMarkTest, APictureWithoutAWholeMarkReadsAsNone) {
  constexpr int kWidth = 240;
  constexpr int kHeight = 320;
  std::vector<std::uint8_t> plain(kWidth * kHeight * 4, 128);
  EXPECT_FALSE(ReadFrameMark(plain, kWidth, kHeight, kWidth, kHeight));
  std::vector<std::uint8_t> marked = plain;
  PaintFrameMark(marked, kWidth, kHeight, {41, 9});
  ASSERT_TRUE(ReadFrameMark(marked, kWidth, kHeight, kWidth, kHeight));
  // One block of the frame number flipped: the check no longer holds.
  // Blocks are 12 x 11 pixels from (24, 35).
  for (int y = 35 + 3 * 11; y < 35 + 4 * 11; ++y) {
    for (int x = 24 + 15 * 12; x < 24 + 16 * 12; ++x) {
      for (int c = 0; c < 3; ++c) marked[(y * kWidth + x) * 4 + c] ^= 0xff;
    }
  }
  EXPECT_FALSE(ReadFrameMark(marked, kWidth, kHeight, kWidth, kHeight));
  // Too small a picture, or a buffer short of its size.
  EXPECT_FALSE(ReadFrameMark(marked, kWidth, 10, kWidth, kHeight));
  EXPECT_FALSE(ReadFrameMark(std::vector<std::uint8_t>(16), kWidth, kHeight, kWidth, kHeight));
}

}  // namespace
}  // namespace vesk::video_client
