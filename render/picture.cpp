/*
 * Reads, writes and mixes the pixels of a picture kept as one run of bytes, four to a pixel, row
 * after row. Reads outside the picture give a clear pixel and writes there do nothing, so callers
 * may draw across its edges. Draw sends each visible pixel of the other picture through Blend,
 * while Halve and TurnHalf leave their input alone and fill a new picture.
 */
#include "render/picture.h"

#include <algorithm>
#include <cmath>

namespace vesk::render {

Picture::Picture(int w, int h, Rgba fill) : width(std::max(w, 0)), height(std::max(h, 0)) {
  // The cast comes first so that the product is worked out in size_t and not in int.
  rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = fill.r;
    rgba[i + 1] = fill.g;
    rgba[i + 2] = fill.b;
    rgba[i + 3] = fill.a;
  }
}

Rgba Picture::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
  const std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void Picture::Set(int x, int y, Rgba colour) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  p[0] = colour.r;
  p[1] = colour.g;
  p[2] = colour.b;
  p[3] = colour.a;
}

void Picture::Blend(int x, int y, Rgba colour, float coverage) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  const float sa = std::clamp(coverage, 0.0f, 1.0f) * (colour.a / 255.0f);
  if (sa <= 0) return;
  std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
  if (sa >= 1) {
    // Wholly covered by an opaque colour: what the mix below gives exactly.
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
    p[3] = 255;
    return;
  }
  const float da = p[3] / 255.0f;
  // Above zero here because sa is, so mix can divide by it. Red 200 at half opacity over opaque
  // red 100 gives 150; over a clear pixel it stays 200 and only the alpha is halved.
  const float outA = sa + da * (1 - sa);
  const auto mix = [&](std::uint8_t s, std::uint8_t d) {
    const float v = (s * sa + d * da * (1 - sa)) / outA;
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
  };
  p[0] = mix(colour.r, p[0]);
  p[1] = mix(colour.g, p[1]);
  p[2] = mix(colour.b, p[2]);
  p[3] = static_cast<std::uint8_t>(std::lround(outA * 255));
}

void Picture::Draw(const Picture& over, int x, int y) {
  for (int row = 0; row < over.height; ++row) {
    for (int col = 0; col < over.width; ++col) {
      const Rgba c = over.At(col, row);
      if (c.a == 0) continue;
      // The alpha goes in as the coverage of an opaque colour; Blend multiplies the two anyway.
      Blend(x + col, y + row, {c.r, c.g, c.b, 255}, c.a / 255.0f);
    }
  }
}

Picture Halve(const Picture& picture) {
  Picture half(std::max(picture.width / 2, 1), std::max(picture.height / 2, 1));
  half.slice = picture.slice / 2;
  for (int y = 0; y < half.height; ++y) {
    for (int x = 0; x < half.width; ++x) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          // The clamp matters for a side of 1, whose only column or row is read twice. A width of
          // 5 halves to 2, which leaves the last column out.
          const Rgba c = picture.At(std::min(2 * x + dx, picture.width - 1),
                                    std::min(2 * y + dy, picture.height - 1));
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      // Four clear pixels have no colour to average and would divide by zero; the new picture is
      // already clear there. One opaque red 200 among three clear ones keeps red 200 and gets
      // alpha 64.
      if (a == 0) continue;
      half.Set(x, y,
               {static_cast<std::uint8_t>(std::lround(r / a)),
                static_cast<std::uint8_t>(std::lround(g / a)),
                static_cast<std::uint8_t>(std::lround(b / a)),
                static_cast<std::uint8_t>(std::lround(a / 4))});
    }
  }
  return half;
}

Picture TurnHalf(const Picture& picture) {
  Picture turned(picture.width, picture.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      turned.Set(picture.width - 1 - x, picture.height - 1 - y, picture.At(x, y));
    }
  }
  return turned;
}

}  // namespace vesk::render
