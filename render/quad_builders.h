#pragma once

#include <algorithm>

#include <vector>

#include "render/draw_list.h"
#include "render/glyph_cache.h"
#include "render/picture.h"
#include "render/picture_library.h"
#include "render/text_layout.h"

namespace vesk::render {

// Adds a picture's quads over a box w x h. `at(x, y)` maps a point of the box
// (origin top-left, y down) to target pixels. A picture with a stretch border
// becomes nine pieces whose border is `border` box units wide (at most half
// the box), so its corners keep their shape however the box is sized.
template <class Map>
void AddPictureQuads(DrawList& list, PictureId id, const Picture& picture, float w, float h,
                     float border, Rgba colour, int clip, Map at) {
  const auto quad = [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                        float v1) {
    list.quads.push_back({{at(x0, y0), at(x1, y0), at(x1, y1), at(x0, y1)},
                          u0,
                          v0,
                          u1,
                          v1,
                          colour,
                          TextureKind::Picture,
                          id,
                          clip});
  };
  if (picture.slice <= 0 || picture.Empty()) {
    quad(0, 0, w, h, 0, 0, 1, 1);
    return;
  }
  const float bx = std::min(border, w / 2), by = std::min(border, h / 2);
  const float su = static_cast<float>(picture.slice) / picture.width;
  const float sv = static_cast<float>(picture.slice) / picture.height;
  const float xs[4] = {0, bx, w - bx, w}, ys[4] = {0, by, h - by, h};
  const float us[4] = {0, su, 1 - su, 1}, vs[4] = {0, sv, 1 - sv, 1};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      if (xs[col + 1] <= xs[col] || ys[row + 1] <= ys[row]) continue;
      quad(xs[col], ys[row], xs[col + 1], ys[row + 1], us[col], vs[row], us[col + 1], vs[row + 1]);
    }
  }
}

// Adds laid-out glyphs, mapping box pixels to target pixels through `at`
// (glyph positions are pixels of the box; scale = box units per pixel).
template <class Map>
void AddGlyphQuads(DrawList& list, const GlyphCache& glyphs, const std::vector<PlacedGlyph>& placed,
                   float scale, int clip, Map at) {
  for (const PlacedGlyph& g : placed) {
    const Picture& ink = glyphs.Get(g.glyph).ink;
    const float x0 = g.x * scale, y0 = g.y * scale;
    const float x1 = (g.x + ink.width) * scale, y1 = (g.y + ink.height) * scale;
    list.quads.push_back({{at(x0, y0), at(x1, y0), at(x1, y1), at(x0, y1)},
                          0,
                          0,
                          1,
                          1,
                          g.colour,
                          TextureKind::Glyph,
                          g.glyph,
                          clip});
  }
}

}  // namespace vesk::render
