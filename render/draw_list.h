#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "render/picture.h"
#include "render/raster.h"

namespace vesk::render {

// A rectangle of pixels, origin top-left.
struct PixelRect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;

  bool Contains(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

PixelRect Intersect(const PixelRect& a, const PixelRect& b);

// What a quad shows.
enum class TextureKind : std::uint8_t {
  Solid,    // its colour alone
  Picture,  // a picture of the PictureLibrary
  Glyph,    // a glyph of the GlyphCache
  Raw,      // one of the list's raw images
};

// A pixel buffer drawn this frame (a video surface). The buffer belongs to the
// scene and lives until the list has been submitted.
struct RawImageSource {
  const std::uint8_t* rgba = nullptr;
  int width = 0;
  int height = 0;
  // Names the surface from frame to frame; a new revision means new pixels.
  std::uintptr_t key = 0;
  std::uint64_t revision = 0;
};

// A textured quad. Corners are in target pixels (y down), in the order of the
// texture's top-left, top-right, bottom-right and bottom-left, so a rotated or
// mirrored quad says so by its corners alone; [u0,v0]-[u1,v1] is the part of
// the texture shown (0..1).
struct Quad {
  std::array<Point, 4> corners;
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  Rgba colour{255, 255, 255, 255};
  TextureKind kind = TextureKind::Solid;
  std::uint32_t texture = 0;
  // Index into the list's clips; -1 draws unclipped.
  int clip = -1;

  // Whether the corners make an upright, unmirrored rectangle.
  bool IsAxisAligned() const;
};

// One frame of one pane, in drawing order.
struct DrawList {
  int width = 0;
  int height = 0;
  std::vector<PixelRect> clips;
  std::vector<Quad> quads;
  std::vector<RawImageSource> rawImages;

  // Empties the list for a new frame, keeping its storage.
  void Clear(int paneWidth, int paneHeight);
};

}  // namespace vesk::render
