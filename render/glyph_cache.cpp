/*
 * Turns code points into cropped white glyph pictures and hands out small ids for them. Find
 * rasterises on the first request and files the result under a key of size, style and code point;
 * Get then reads it by id. Line height and kerning come straight from the font and are not cached
 * here.
 */
#include "render/glyph_cache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

#include "render/sdl_picture.h"

namespace vesk::render {
namespace {

// Gives the parts separate bits: code point in 0..31, bold in 32, size from 33 up. Regular 'A' at
// size 2 becomes 2 * 2^33 + 65.
std::uint64_t KeyOf(int pixelSize, FontStyle style, char32_t codepoint) {
  return (static_cast<std::uint64_t>(pixelSize) << 33) |
         (static_cast<std::uint64_t>(style == FontStyle::Bold) << 32) | codepoint;
}

// The ink's bounding box inside a rendered glyph surface.
Picture CropInk(const Picture& cell, int* offsetX, int* offsetY) {
  int left = cell.width, top = cell.height, right = -1, bottom = -1;
  for (int y = 0; y < cell.height; ++y) {
    for (int x = 0; x < cell.width; ++x) {
      if (cell.At(x, y).a == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // No inked pixel, as for a space: the picture is empty and the offsets stay as the caller set
  // them.
  if (right < 0) return {};
  Picture ink(right - left + 1, bottom - top + 1);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) ink.Set(x - left, y - top, cell.At(x, y));
  }
  *offsetX = left;
  *offsetY = top;
  return ink;
}

}  // namespace

GlyphId GlyphCache::Find(int pixelSize, FontStyle style, char32_t codepoint) {
  const std::uint64_t key = KeyOf(pixelSize, style, codepoint);
  if (auto it = ids_.find(key); it != ids_.end()) return it->second;

  Glyph glyph;
  if (TTF_Font* font = fonts_.Get(pixelSize, style)) {
    // The key was made from the code point asked for, so a missing character keeps its own id
    // though it shows '?'.
    if (!TTF_GlyphIsProvided32(font, codepoint)) codepoint = U'?';
    int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
    TTF_GlyphMetrics32(font, codepoint, &minX, &maxX, &minY, &maxY, &advance);
    glyph.advance = advance;
    SDL_Surface* cell = TTF_RenderGlyph32_Blended(font, codepoint, SDL_Color{255, 255, 255, 255});
    int inkX = 0, inkY = 0;
    glyph.ink = CropInk(FromSurface(cell), &inkX, &inkY);
    SDL_FreeSurface(cell);
    // The cell's top is the line's top; its left edge sits where the ink's
    // left bearing puts it, so the bearing places the cropped ink.
    glyph.left = minX;
    glyph.top = inkY;
  }
  const auto id = static_cast<GlyphId>(glyphs_.size());
  // Ids index this vector. Growth may move the glyphs, so a reference from Get may not outlast a
  // Find that adds one.
  glyphs_.push_back(std::move(glyph));
  ids_.emplace(key, id);
  return id;
}

int GlyphCache::LineHeight(int pixelSize, FontStyle style) {
  TTF_Font* font = fonts_.Get(pixelSize, style);
  return font != nullptr ? TTF_FontLineSkip(font) : pixelSize;
}

int GlyphCache::Kerning(int pixelSize, FontStyle style, char32_t previous, char32_t next) {
  TTF_Font* font = fonts_.Get(pixelSize, style);
  return font != nullptr ? TTF_GetFontKerningSizeGlyphs32(font, previous, next) : 0;
}

}  // namespace vesk::render
