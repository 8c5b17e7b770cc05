#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "render/font_library.h"
#include "render/picture.h"

namespace vesk::render {

using GlyphId = std::uint32_t;

// One rasterised glyph: its ink in white (coverage in alpha), where the ink
// sits from the pen position on the line's top, and how far the pen moves.
struct Glyph {
  Picture ink;
  int left = 0;
  int top = 0;
  int advance = 0;
};

// Glyphs rasterised once per font size and style, kept for the whole run.
class GlyphCache {
 public:
  explicit GlyphCache(FontLibrary& fonts) : fonts_(fonts) {}

  GlyphId Find(int pixelSize, FontStyle style, char32_t codepoint);
  const Glyph& Get(GlyphId id) const { return glyphs_[id]; }
  // Distance from one line's top to the next's.
  int LineHeight(int pixelSize, FontStyle style);
  int Kerning(int pixelSize, FontStyle style, char32_t previous, char32_t next);

 private:
  FontLibrary& fonts_;
  std::unordered_map<std::uint64_t, GlyphId> ids_;
  std::vector<Glyph> glyphs_;
};

}  // namespace vesk::render
