#pragma once

#include <cstdint>
#include <vector>

namespace vesk::render {

// 8-bit RGBA, straight (not premultiplied) alpha, rows top to bottom.
struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;

  friend bool operator==(Rgba, Rgba) = default;
};

// A picture in memory: what the painter makes and what a PNG file loads into.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  // Border in pixels that keeps its size when the picture is stretched over a
  // larger rectangle (rounded panels); 0 stretches the whole picture.
  int slice = 0;

  Picture() = default;
  Picture(int w, int h, Rgba fill = {0, 0, 0, 0});

  bool Empty() const { return width <= 0 || height <= 0; }
  Rgba At(int x, int y) const;
  void Set(int x, int y, Rgba colour);
  // Lays colour over the pixel with the given coverage (0..1), source over.
  void Blend(int x, int y, Rgba colour, float coverage);
  // Lays another picture over this one with its top-left corner at (x, y).
  void Draw(const Picture& over, int x, int y);
};

// Half the size in each direction (at least 1 pixel), each pixel the
// alpha-weighted mean of the four below it, so edges keep no dark fringe.
Picture Halve(const Picture& picture);

// The picture turned half a turn (upside down and mirrored).
Picture TurnHalf(const Picture& picture);

}  // namespace vesk::render
