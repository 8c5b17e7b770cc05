/*
 * Writes a uid and a picture number as a grid of black and white blocks, and reads them back from
 * a centred crop. Painter and reader derive the same grid from the source size and use the same
 * word order and check, so a change to either side has to be made to both.
 */
#include "platform/video/frame_mark.h"

#include <array>

namespace vesk::video_client {
namespace {

constexpr int kColumns = 16;
// uid (two rows), frame (two rows), check.
constexpr int kRows = 5;

struct Grid {
  int left = 0;
  int top = 0;
  int cellWidth = 0;
  int cellHeight = 0;
};

// For 240 x 320 the cells are 12 x 11, left is 24 and top is 35, so the five rows end at y = 90.
Grid GridOf(int width, int height) {
  Grid grid;
  grid.cellWidth = width / 20;
  grid.cellHeight = height / 27;
  grid.left = (width - kColumns * grid.cellWidth) / 2;
  grid.top = height / 9;
  return grid;
}

// Folds both numbers into 16 bits. The constant keeps an all-black area, which reads as zeros,
// from passing as uid 0, frame 0.
std::uint16_t Check(FrameMark mark) {
  return static_cast<std::uint16_t>(mark.uid ^ (mark.uid >> 16) ^ mark.frame ^ (mark.frame >> 16) ^
                                    0xA5C3u);
}

std::array<std::uint16_t, kRows> Words(FrameMark mark) {
  return {static_cast<std::uint16_t>(mark.uid >> 16), static_cast<std::uint16_t>(mark.uid),
          static_cast<std::uint16_t>(mark.frame >> 16), static_cast<std::uint16_t>(mark.frame),
          Check(mark)};
}

}  // namespace

void PaintFrameMark(std::vector<std::uint8_t>& rgba, int width, int height, FrameMark mark) {
  const Grid grid = GridOf(width, height);
  // Pictures narrower than 40 or lower than 54 pixels get no mark, and the reader refuses them by
  // the same test.
  if (grid.cellWidth < 2 || grid.cellHeight < 2) return;
  if (rgba.size() < static_cast<std::size_t>(width) * height * 4) return;
  const auto words = Words(mark);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const bool bit = (words[row] >> (kColumns - 1 - column)) & 1;
      const std::uint8_t value = bit ? 255 : 0;
      for (int y = 0; y < grid.cellHeight; ++y) {
        const int py = grid.top + row * grid.cellHeight + y;
        std::uint8_t* p =
            rgba.data() +
            (static_cast<std::size_t>(py) * width + grid.left + column * grid.cellWidth) * 4;
        for (int x = 0; x < grid.cellWidth; ++x, p += 4) {
          p[0] = p[1] = p[2] = value;
          p[3] = 255;
        }
      }
    }
  }
}

std::optional<FrameMark> ReadFrameMark(const std::vector<std::uint8_t>& rgba, int width, int height,
                                       int sourceWidth, int sourceHeight) {
  if (width <= 0 || height <= 0 || width > sourceWidth || height > sourceHeight ||
      rgba.size() < static_cast<std::size_t>(width) * height * 4) {
    return std::nullopt;
  }
  const Grid grid = GridOf(sourceWidth, sourceHeight);
  if (grid.cellWidth < 2 || grid.cellHeight < 2) return std::nullopt;
  // Where the source's origin lies in the cropped picture.
  const int dx = -(sourceWidth - width) / 2;
  // Zero or negative: a 320-high source cropped to 240 gives -40, moving the grid up by 40 rows.
  const int dy = -(sourceHeight - height) / 2;
  std::array<std::uint16_t, kRows> words{};
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      // The middle half of the block: a codec blurs its edges.
      const int x0 = dx + grid.left + column * grid.cellWidth + grid.cellWidth / 4;
      const int y0 = dy + grid.top + row * grid.cellHeight + grid.cellHeight / 4;
      // A 12-pixel cell skips 3 pixels and averages the next 6.
      const int x1 = x0 + std::max(1, grid.cellWidth / 2);
      const int y1 = y0 + std::max(1, grid.cellHeight / 2);
      // Every block has to lie inside the crop. In the 240-high example the first sample row is
      // -40 + 35 + 2 = -3, so there is no mark to read.
      if (x0 < 0 || y0 < 0 || x1 > width || y1 > height) return std::nullopt;
      long sum = 0;
      long count = 0;
      for (int y = y0; y < y1; ++y) {
        const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x0) * 4;
        for (int x = x0; x < x1; ++x, p += 4) {
          sum += p[0] + p[1] + p[2];
          count += 3;
        }
      }
      // count grows by one per colour channel, so this compares the mean brightness with 128.
      if (sum > 128 * count)
        words[row] |= static_cast<std::uint16_t>(1u << (kColumns - 1 - column));
    }
  }
  FrameMark mark{static_cast<video_protocol::Uid>((words[0] << 16) | words[1]),
                 static_cast<std::uint32_t>((words[2] << 16) | words[3])};
  if (words[4] != Check(mark)) return std::nullopt;
  return mark;
}

}  // namespace vesk::video_client
