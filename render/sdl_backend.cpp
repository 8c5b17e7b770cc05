/*
 * Draws a list of quads into one pane with SDL. Submit drops quads that can't show, sets the clip
 * and sends each remaining quad one of two ways: pictures and turned glyphs of moderate size are
 * baked, that is, rendered once to a texture that is then copied unscaled, while the rest is drawn
 * by SDL straight from a cached texture or as a solid. A bake put off for later takes the direct
 * way meanwhile. Frame number, bake budget and use marks are shared by all panes, so EndFrame must
 * come once, after the last Submit of a frame.
 */
#include "render/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "render/quad_baker.h"

namespace vesk::render {
namespace {

// A baked texture no frame drew for this long is let go.
constexpr std::uint64_t kKeepFrames = 120;
// Quads much larger than the pane are drawn by SDL's scaler rather than baked.
constexpr float kLargestBake = 2.0f;
constexpr float kLargestBakeSide = 4096.0f;
// With bakes spread over frames: quads up to this many pixels bake at once
// (a card in flight: well under a millisecond), larger ones once they stand
// still, while the frame's bakes stay under the budget (a few milliseconds;
// the first bake of a frame always goes, however large).
constexpr std::int64_t kBakeAtOnce = 128 * 128;
constexpr std::int64_t kFrameBakeBudget = 120'000;

float Distance(Point a, Point b) {
  return std::hypot(b.x - a.x, b.y - a.y);
}

// Streaming access is what lets UploadPixels lock the texture. Null when SDL can't make one;
// otherwise the caller owns it.
SDL_Texture* CreateTexture(SDL_Renderer* renderer, int width, int height) {
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STREAMING, width, height);
  if (texture != nullptr) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  return texture;
}

void UploadPixels(SDL_Texture* texture, const std::uint8_t* rgba, int width, int height) {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return;
  SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGBA32, rgba, width * 4,
                    SDL_PIXELFORMAT_ARGB8888, pixels, pitch);
  SDL_UnlockTexture(texture);
}

bool IsOpaque(const std::uint8_t* rgba, int width, int height) {
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < count; ++i) {
    if (rgba[i * 4 + 3] != 255) return false;
  }
  return true;
}

std::uint16_t Unit(float v) {
  return static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535));
}
// Edges in eighths of a pixel: finer than the eye sees, coarse enough that a
// quad standing still hits its texture every frame.
std::int32_t Eighths(float v) {
  return static_cast<std::int32_t>(std::lround(v * 8));
}

// Corners 0, 1 and 3 are top left, top right and bottom left, enough for an upright quad. A piece
// from 4.3 to 9.7 gets x 4 and width 6, and one that starts at 9.7 begins at 10.
SDL_Rect SnappedRect(const Quad& quad, float dx, float dy) {
  // Edges snap to whole pixels, so pieces that meet leave no seam.
  const int left = static_cast<int>(std::lround(quad.corners[0].x + dx));
  const int top = static_cast<int>(std::lround(quad.corners[0].y + dy));
  return {left, top, static_cast<int>(std::lround(quad.corners[1].x + dx)) - left,
          static_cast<int>(std::lround(quad.corners[3].y + dy)) - top};
}

}  // namespace

// Edge values go through uint32 first, as a negative one widened directly would fill the upper
// half with ones and drown its partner. The origin takes no part, so keys that differ just there
// get the same hash.
std::size_t SdlBackend::BakeKeyHash::operator()(const BakeKey& k) const {
  std::size_t h = k.texture * 0x9E3779B97F4A7C15ull ^ k.kind;
  for (std::uint64_t v :
       {std::uint64_t{k.u0} << 48 | std::uint64_t{k.v0} << 32 | std::uint64_t{k.u1} << 16 | k.v1,
        std::uint64_t(std::uint32_t(k.exX)) << 32 | std::uint32_t(k.exY),
        std::uint64_t(std::uint32_t(k.eyX)) << 32 | std::uint32_t(k.eyY),
        std::uint64_t{k.colour}}) {
    h = (h ^ v) * 0x100000001B3ull + (h >> 29);
  }
  return h;
}

SdlBackend::SdlBackend(SDL_Renderer* renderer, PictureLibrary& pictures, GlyphCache& glyphs,
                       bool spreadBakes)
    : renderer_(renderer), pictures_(pictures), glyphs_(glyphs), spreadBakes_(spreadBakes) {}

// Needs the renderer still alive, as SDL destroys a renderer's textures along with it. Level and
// glyph textures stay until here; EndFrame frees just the raw and baked ones.
SdlBackend::~SdlBackend() {
  for (auto& [key, baked] : baked_) SDL_DestroyTexture(baked.texture);
  for (auto& [key, texture] : levelTextures_) SDL_DestroyTexture(texture);
  for (SDL_Texture* texture : glyphTextures_) {
    if (texture != nullptr) SDL_DestroyTexture(texture);
  }
  for (auto& [key, raw] : rawTextures_) SDL_DestroyTexture(raw.texture);
}

SDL_Texture* SdlBackend::Upload(const Picture& picture) {
  if (picture.Empty()) return nullptr;
  SDL_Texture* texture = CreateTexture(renderer_, picture.width, picture.height);
  if (texture != nullptr) UploadPixels(texture, picture.rgba.data(), picture.width, picture.height);
  return texture;
}

// Looks the quad up by its shape, texture part and colour, with the whole-pixel position left out,
// so a quad moved by whole pixels finds the same texture. A missing one is baked now or, when
// bakes are spread, may be put off while the quad is drawn directly.
void SdlBackend::DrawBaked(const Quad& quad, const DrawList& list, float dx, float dy) {
  // An upright quad snaps its edges to whole pixels, as its neighbours do;
  // any other keeps where it starts within its first pixel.
  Point origin, ex, ey;
  int x0 = 0, y0 = 0;
  if (quad.IsAxisAligned()) {
    const SDL_Rect rect = SnappedRect(quad, dx, dy);
    x0 = rect.x;
    y0 = rect.y;
    ex = {static_cast<float>(rect.w), 0};
    ey = {0, static_cast<float>(rect.h)};
  } else {
    const Point c0{quad.corners[0].x + dx, quad.corners[0].y + dy};
    // Floor, not a cast, so that the rest is never negative: -3.25 gives x0 = -4 and an origin of
    // 0.75.
    x0 = static_cast<int>(std::floor(c0.x));
    y0 = static_cast<int>(std::floor(c0.y));
    origin = {c0.x - x0, c0.y - y0};
    ex = {quad.corners[1].x - quad.corners[0].x, quad.corners[1].y - quad.corners[0].y};
    ey = {quad.corners[3].x - quad.corners[0].x, quad.corners[3].y - quad.corners[0].y};
  }
  const BakeKey key{quad.texture,
                    static_cast<std::uint8_t>(quad.kind),
                    Unit(quad.u0),
                    Unit(quad.v0),
                    Unit(quad.u1),
                    Unit(quad.v1),
                    Eighths(origin.x),
                    Eighths(origin.y),
                    Eighths(ex.x),
                    Eighths(ex.y),
                    Eighths(ey.x),
                    Eighths(ey.y),
                    std::uint32_t{quad.colour.r} << 24 | std::uint32_t{quad.colour.g} << 16 |
                        std::uint32_t{quad.colour.b} << 8 | quad.colour.a};
  // The entry is made even when the bake is put off, as it has to remember the frame the quad was
  // seen in.
  auto [it, added] = baked_.try_emplace(key);
  Baked& baked = it->second;
  if (!baked.made) {
    // Size of the box around the quad, one pixel wider each way: an upright quad of 100 by 50
    // gives 101 times 51, or 5151, under kBakeAtOnce.
    const std::int64_t pixels = static_cast<std::int64_t>((std::fabs(ex.x) + std::fabs(ey.x) + 1) *
                                                          (std::fabs(ex.y) + std::fabs(ey.y) + 1));
    // Seen in the last frame; another pane's showing it in this one does not count.
    const bool stoodStill = !added && baked.lastFrame + 1 == frame_;
    const bool due = pixels <= kBakeAtOnce || stoodStill;
    // With 100,000 pixels baked, a quad of 30,000 waits, as 130,000 is over the budget; with none
    // baked any size goes.
    const bool fits = bakedPixels_ == 0 || bakedPixels_ + pixels <= kFrameBakeBudget;
    const bool now = !spreadBakes_ || (due && fits);
    // Written after stoodStill was worked out, which needs the old value; the next frame's test
    // then builds on this one.
    baked.lastFrame = frame_;
    if (!now) {
      DrawDirect(quad, list, dx, dy);
      return;
    }
    bakedPixels_ += pixels;
    Make(baked, quad, key);
  }
  baked.lastFrame = frame_;
  // Nothing to show, or no texture to be had. Since made is set, it isn't tried again while the
  // entry lives.
  if (baked.texture == nullptr) return;
  const SDL_Rect dst{x0 + baked.left, y0 + baked.top, baked.width, baked.height};
  SDL_RenderCopy(renderer_, baked.texture, nullptr, &dst);
}

// Fills the entry from the key's rounded edges rather than the quad's exact ones, because later
// quads with the same key reuse the result. The offsets it stores are relative to the whole-pixel
// position DrawBaked works out.
void SdlBackend::Make(Baked& baked, const Quad& quad, const BakeKey& key) {
  baked.made = true;
  BakeRequest request;
  std::vector<Picture> glyphLevel;
  if (quad.kind == TextureKind::Glyph) {
    glyphLevel.push_back(glyphs_.Get(quad.texture).ink);
    request.levels = &glyphLevel;
  } else {
    request.levels = &pictures_.Levels(quad.texture);
  }
  request.u0 = quad.u0;
  request.v0 = quad.v0;
  request.u1 = quad.u1;
  request.v1 = quad.v1;
  request.origin = {key.originX / 8.0f, key.originY / 8.0f};
  request.ex = {key.exX / 8.0f, key.exY / 8.0f};
  request.ey = {key.eyX / 8.0f, key.eyY / 8.0f};
  request.colour = quad.colour;
  // A piece that does not reach the picture's border meets another piece.
  request.inner[0] = quad.u0 > 0;
  // The order is left, top, right, bottom: a top-left corner piece with u and v from 0 to 0.25 is
  // inner on the right and bottom.
  request.inner[1] = quad.v0 > 0;
  request.inner[2] = quad.u1 < 1;
  request.inner[3] = quad.v1 < 1;
  const BakedQuad result = Bake(request);
  baked.texture = Upload(result.picture);
  if (baked.texture != nullptr && result.opaque)
    SDL_SetTextureBlendMode(baked.texture, SDL_BLENDMODE_NONE);
  baked.left = result.left;
  baked.top = result.top;
  baked.width = result.picture.width;
  baked.height = result.picture.height;
}

// Finds or makes the texture to draw from and writes its full size, which the caller needs to turn
// u and v into pixels. The backend keeps ownership. Null means a solid, an empty picture, a raw
// index out of range or a texture that couldn't be made.
SDL_Texture* SdlBackend::DirectTexture(const Quad& quad, const DrawList& list, int* width,
                                       int* height) {
  switch (quad.kind) {
    case TextureKind::Solid:
      return nullptr;
    case TextureKind::Picture: {
      // The smallest copy still at least as large as the quad.
      const std::vector<Picture>& levels = pictures_.Levels(quad.texture);
      // The size the whole picture would have at this scale: a quad 100 pixels wide showing half
      // of it wants 200. The floor of 1e-3 keeps a piece of no width from dividing by zero.
      const float wantWidth =
          Distance(quad.corners[0], quad.corners[1]) / std::max(quad.u1 - quad.u0, 1e-3f);
      const float wantHeight =
          Distance(quad.corners[0], quad.corners[3]) / std::max(quad.v1 - quad.v0, 1e-3f);
      std::size_t level = 0;
      // Counts on levels going from large to small: with widths 512, 256 and 128 and 200 wanted it
      // stops at 256.
      while (level + 1 < levels.size() && levels[level + 1].width >= wantWidth &&
             levels[level + 1].height >= wantHeight) {
        ++level;
      }
      auto [it, added] =
          levelTextures_.try_emplace((std::uint64_t{quad.texture} << 8) | level, nullptr);
      if (added) it->second = Upload(levels[level]);
      *width = levels[level].width;
      *height = levels[level].height;
      return it->second;
    }
    case TextureKind::Glyph: {
      if (quad.texture >= glyphTextures_.size()) glyphTextures_.resize(quad.texture + 1, nullptr);
      const Picture& ink = glyphs_.Get(quad.texture).ink;
      SDL_Texture*& texture = glyphTextures_[quad.texture];
      if (texture == nullptr) texture = Upload(ink);
      *width = ink.width;
      *height = ink.height;
      return texture;
    }
    case TextureKind::Raw: {
      if (quad.texture >= list.rawImages.size()) return nullptr;
      const RawImageSource& source = list.rawImages[quad.texture];
      RawTexture& raw = rawTextures_[source.key];
      if (raw.texture == nullptr || raw.width != source.width || raw.height != source.height) {
        if (raw.texture != nullptr) SDL_DestroyTexture(raw.texture);
        raw.texture = CreateTexture(renderer_, source.width, source.height);
        raw.width = source.width;
        raw.height = source.height;
        // Any value other than the source's makes the upload below run for the new texture.
        raw.revision = source.revision - 1;
      }
      if (raw.texture != nullptr && raw.revision != source.revision) {
        UploadPixels(raw.texture, source.rgba, source.width, source.height);
        raw.revision = source.revision;
        raw.opaque = IsOpaque(source.rgba, source.width, source.height);
      }
      // A video picture is opaque: without a fade it is copied, not blended,
      // which spares SDL's scaler its slowest path.
      if (raw.texture != nullptr) {
        SDL_SetTextureBlendMode(raw.texture, raw.opaque && quad.colour.a == 255
                                                 ? SDL_BLENDMODE_NONE
                                                 : SDL_BLENDMODE_BLEND);
      }
      // EndFrame frees raw textures without this mark.
      raw.used = true;
      *width = source.width;
      *height = source.height;
      return raw.texture;
    }
  }
  return nullptr;
}

void SdlBackend::DrawDirect(const Quad& quad, const DrawList& list, float dx, float dy) {
  int texWidth = 0, texHeight = 0;
  SDL_Texture* texture = DirectTexture(quad, list, &texWidth, &texHeight);
  if (quad.kind != TextureKind::Solid && texture == nullptr) return;
  const SDL_Color colour{quad.colour.r, quad.colour.g, quad.colour.b, quad.colour.a};
  if (quad.IsAxisAligned()) {
    const SDL_Rect dst = SnappedRect(quad, dx, dy);
    if (dst.w <= 0 || dst.h <= 0) return;
    if (texture == nullptr) {
      SDL_SetRenderDrawBlendMode(renderer_,
                                 colour.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_SetRenderDrawColor(renderer_, colour.r, colour.g, colour.b, colour.a);
      SDL_RenderFillRect(renderer_, &dst);
      return;
    }
    // The copy reads whole pixels: u from 0.25 to 0.5 of a texture 64 wide reads 16 to 32. A piece
    // that rounds to nothing is left out.
    const int x0 = static_cast<int>(std::lround(quad.u0 * texWidth));
    const int y0 = static_cast<int>(std::lround(quad.v0 * texHeight));
    const int x1 = static_cast<int>(std::lround(quad.u1 * texWidth));
    const int y1 = static_cast<int>(std::lround(quad.v1 * texHeight));
    if (x1 <= x0 || y1 <= y0) return;
    const SDL_Rect src{x0, y0, x1 - x0, y1 - y0};
    SDL_SetTextureColorMod(texture, colour.r, colour.g, colour.b);
    SDL_SetTextureAlphaMod(texture, colour.a);
    SDL_RenderCopy(renderer_, texture, &src, &dst);
    return;
  }
  // Turned, squashed or mirrored: two textured triangles.
  const float us[4] = {quad.u0, quad.u1, quad.u1, quad.u0};
  const float vs[4] = {quad.v0, quad.v0, quad.v1, quad.v1};
  SDL_Vertex vertices[4];
  for (int i = 0; i < 4; ++i) {
    vertices[i].position = {quad.corners[i].x + dx, quad.corners[i].y + dy};
    vertices[i].color = colour;
    vertices[i].tex_coord = {us[i], vs[i]};
  }
  static constexpr int kIndices[6] = {0, 1, 2, 0, 2, 3};
  // Here the vertices carry the colour, so the modulation an upright draw may have left on the
  // texture is reset to neutral.
  if (texture != nullptr) {
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, 255);
  }
  SDL_RenderGeometry(renderer_, texture, vertices, 4, kIndices, 6);
}

void SdlBackend::Submit(const DrawList& list, const PixelRect& pane) {
  const float dx = static_cast<float>(pane.x), dy = static_cast<float>(pane.y);
  const float paneArea = static_cast<float>(pane.w) * static_cast<float>(pane.h);
  // Matches no index, not even -1 for unclipped, so the first quad drawn sets the rectangle.
  int currentClip = -2;
  for (const Quad& quad : list.quads) {
    // Clips are stored relative to the pane: in a pane at x 400 and 300 wide, a clip at 250 and
    // 100 wide covers 650 to 750 and is cut to 650 to 700. An index outside the list means the
    // whole pane.
    const PixelRect clip =
        quad.clip >= 0 && quad.clip < static_cast<int>(list.clips.size())
            ? Intersect(pane, {list.clips[quad.clip].x + pane.x, list.clips[quad.clip].y + pane.y,
                               list.clips[quad.clip].w, list.clips[quad.clip].h})
            : pane;
    if (clip.w <= 0 || clip.h <= 0 || quad.colour.a == 0) continue;
    // Quads wholly outside the pane or their clip cost nothing; a scene with
    // broken numbers (a zero-size parent inverted, an overflow) draws nothing.
    float left = quad.corners[0].x, right = left, top = quad.corners[0].y, bottom = top;
    bool broken = false;
    for (const Point& p : quad.corners) {
      // Tested by itself because comparisons with NaN are false, so the bounds test below could
      // let such a quad through.
      broken |= !std::isfinite(p.x) || !std::isfinite(p.y);
      left = std::min(left, p.x);
      right = std::max(right, p.x);
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
    if (broken || right + dx < clip.x || left + dx > clip.x + clip.w || bottom + dy < clip.y ||
        top + dy > clip.y + clip.h) {
      continue;
    }
    if (quad.clip != currentClip) {
      const SDL_Rect rect{clip.x, clip.y, clip.w, clip.h};
      SDL_RenderSetClipRect(renderer_, &rect);
      currentClip = quad.clip;
    }
    // Glyphs upright are drawn at their own size already; a quad far larger
    // than the pane (a zoomed element) goes to SDL's scaler.
    const float area = std::fabs(
        (quad.corners[1].x - quad.corners[0].x) * (quad.corners[3].y - quad.corners[0].y) -
        (quad.corners[1].y - quad.corners[0].y) * (quad.corners[3].x - quad.corners[0].x));
    const bool bake = (quad.kind == TextureKind::Picture ||
                       (quad.kind == TextureKind::Glyph && !quad.IsAxisAligned())) &&
                      area <= kLargestBake * paneArea && right - left <= kLargestBakeSide &&
                      bottom - top <= kLargestBakeSide;
    if (bake) {
      DrawBaked(quad, list, dx, dy);
    } else {
      DrawDirect(quad, list, dx, dy);
    }
  }
  // Clipping is renderer state and would otherwise cut whatever is drawn next.
  SDL_RenderSetClipRect(renderer_, nullptr);
}

void SdlBackend::EndFrame() {
  for (auto it = rawTextures_.begin(); it != rawTextures_.end();) {
    if (!it->second.used) {
      SDL_DestroyTexture(it->second.texture);
      it = rawTextures_.erase(it);
    } else {
      it->second.used = false;
      ++it;
    }
  }
  for (auto it = baked_.begin(); it != baked_.end();) {
    // An entry last used in frame 10 survives the sweep of frame 130 and goes in that of 131,
    // baked or not.
    if (frame_ - it->second.lastFrame > kKeepFrames) {
      if (it->second.texture != nullptr) SDL_DestroyTexture(it->second.texture);
      it = baked_.erase(it);
    } else {
      ++it;
    }
  }
  ++frame_;
  bakedPixels_ = 0;
}

}  // namespace vesk::render
