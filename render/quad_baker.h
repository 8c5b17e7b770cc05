#pragma once

#include <vector>

#include "render/picture.h"
#include "render/raster.h"

namespace vesk::render {

// A picture as one quad shows it: resampled to the quad's size, turned and
// squashed with it, its edges anti-aliased and its colour applied, so that
// drawing it is one plain blit. The quad is the parallelogram spanned by ex
// (its top edge, left to right) and ey (its left edge, top to bottom) from
// `origin`, a point inside the pixel (0, 0).
struct BakeRequest {
  // The picture and its halves (PictureLibrary::Levels), or one picture.
  const std::vector<Picture>* levels = nullptr;
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  Point origin;
  Point ex;
  Point ey;
  Rgba colour{255, 255, 255, 255};
  // Edges shared with a neighbouring piece of the same picture (the inner
  // edges of a stretched panel) are cut sharp, so the pieces meet without a
  // seam: left, top, right, bottom.
  bool inner[4] = {false, false, false, false};
};

struct BakedQuad {
  Picture picture;
  // Where the picture's top-left pixel lies from the quad's (0, 0).
  int left = 0;
  int top = 0;
  // No pixel lets anything through: the blit needs no blending.
  bool opaque = false;
};

// Empty when the quad has no area (an element seen edge-on).
BakedQuad Bake(const BakeRequest& request);

}  // namespace vesk::render
