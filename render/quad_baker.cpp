#include "render/quad_baker.h"

#include <algorithm>
#include <cmath>

namespace vesk::render {
namespace {

struct Premultiplied {
  float r = 0, g = 0, b = 0, a = 0;
};

// Bilinear sample at texel coordinates, kept inside [minX, maxX] x [minY, maxY]
// so a piece of a picture never borrows from its neighbours.
Premultiplied Sample(const Picture& p, float x, float y, float minX, float minY, float maxX,
                     float maxY) {
  x = std::clamp(x, minX, maxX);
  y = std::clamp(y, minY, maxY);
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - x0, fy = y - y0;
  const int x1 = std::min(x0 + 1, static_cast<int>(maxX)),
            y1 = std::min(y0 + 1, static_cast<int>(maxY));
  Premultiplied out;
  const auto add = [&](int sx, int sy, float w) {
    if (w <= 0) return;
    const std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(sy) * p.width + sx) * 4];
    const float a = px[3] * w;
    out.r += px[0] * a;
    out.g += px[1] * a;
    out.b += px[2] * a;
    out.a += a;
  };
  add(x0, y0, (1 - fx) * (1 - fy));
  add(x1, y0, fx * (1 - fy));
  add(x0, y1, (1 - fx) * fy);
  add(x1, y1, fx * fy);
  return out;
}

}  // namespace

BakedQuad Bake(const BakeRequest& request) {
  BakedQuad baked;
  if (request.levels == nullptr || request.levels->empty() || request.levels->front().Empty())
    return baked;
  const Point ex = request.ex, ey = request.ey;
  const float det = ex.x * ey.y - ex.y * ey.x;
  const float lengthX = std::hypot(ex.x, ex.y), lengthY = std::hypot(ey.x, ey.y);
  if (std::fabs(det) < 0.25f || lengthX < 0.5f || lengthY < 0.5f) return baked;

  // The smallest copy at least as large as the quad shows it.
  const std::vector<Picture>& levels = *request.levels;
  const float spanU = std::max(request.u1 - request.u0, 1e-4f),
              spanV = std::max(request.v1 - request.v0, 1e-4f);
  std::size_t level = 0;
  while (level + 1 < levels.size() && levels[level + 1].width * spanU >= lengthX &&
         levels[level + 1].height * spanV >= lengthY) {
    ++level;
  }
  const Picture& source = levels[level];

  // Every pixel the quad touches; those its edges cross get part coverage.
  const Point o = request.origin;
  const float xs[4] = {o.x, o.x + ex.x, o.x + ey.x, o.x + ex.x + ey.x};
  const float ys[4] = {o.y, o.y + ex.y, o.y + ey.y, o.y + ex.y + ey.y};
  baked.left = static_cast<int>(std::floor(*std::min_element(xs, xs + 4)));
  baked.top = static_cast<int>(std::floor(*std::min_element(ys, ys + 4)));
  const int right = static_cast<int>(std::ceil(*std::max_element(xs, xs + 4)));
  const int bottom = static_cast<int>(std::ceil(*std::max_element(ys, ys + 4)));
  baked.picture = Picture(right - baked.left, bottom - baked.top);

  // From a pixel to the quad's own (s, t) in 0..1, and the pixel distances
  // between opposite edges, for the coverage of edge pixels.
  const float inv = 1 / det;
  const float heightAcrossS = std::fabs(det) / lengthY, heightAcrossT = std::fabs(det) / lengthX;
  const float texelX0 = request.u0 * source.width, texelY0 = request.v0 * source.height;
  const float texelsX = spanU * source.width, texelsY = spanV * source.height;
  const float minX = std::floor(texelX0), minY = std::floor(texelY0);
  const float maxX = std::max(minX, std::ceil(texelX0 + texelsX) - 1);
  const float maxY = std::max(minY, std::ceil(texelY0 + texelsY) - 1);
  const float tint[4] = {request.colour.r / 255.0f, request.colour.g / 255.0f,
                         request.colour.b / 255.0f, request.colour.a / 255.0f};
  bool opaque = true;
  for (int y = 0; y < baked.picture.height; ++y) {
    for (int x = 0; x < baked.picture.width; ++x) {
      const float px = baked.left + x + 0.5f - o.x, py = baked.top + y + 0.5f - o.y;
      const float s = (px * ey.y - py * ey.x) * inv;
      const float t = (py * ex.x - px * ex.y) * inv;
      // Pixel distances to the left, top, right and bottom edges.
      const float distances[4] = {s * heightAcrossS, t * heightAcrossT, (1 - s) * heightAcrossS,
                                  (1 - t) * heightAcrossT};
      float coverage = 1;
      for (int e = 0; e < 4; ++e) {
        // An inner edge owns the pixels whose centres lie on its near side
        // (the left and top edges take those exactly on them).
        const float d = distances[e];
        const float cut = request.inner[e] ? ((e < 2 ? d >= 0 : d > 0) ? 1.0f : 0.0f)
                                           : std::clamp(d + 0.5f, 0.0f, 1.0f);
        coverage = std::min(coverage, cut);
      }
      if (coverage <= 0) {
        opaque = false;
        continue;
      }
      const Premultiplied c = Sample(source, texelX0 + s * texelsX - 0.5f,
                                     texelY0 + t * texelsY - 0.5f, minX, minY, maxX, maxY);
      const float alpha = c.a / 255.0f * tint[3] * coverage;
      if (alpha < 254.5f / 255.0f) opaque = false;
      if (c.a <= 0 || alpha <= 0) continue;
      const auto channel = [&](float premultiplied, float t) {
        return static_cast<std::uint8_t>(std::clamp(premultiplied / c.a * t, 0.0f, 255.0f) + 0.5f);
      };
      baked.picture.Set(x, y,
                        {channel(c.r, tint[0]), channel(c.g, tint[1]), channel(c.b, tint[2]),
                         static_cast<std::uint8_t>(std::min(alpha * 255 + 0.5f, 255.0f))});
    }
  }
  baked.opaque = opaque;
  return baked;
}

}  // namespace vesk::render
