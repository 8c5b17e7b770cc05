/*
 * Turns a label into placed glyphs in two passes. The first gives each letter a pen position and
 * closes a line at a newline or, when a word runs past the box, at the last space. The second,
 * which knows the number and widths of the lines, aligns them, places the ink and finds the caret.
 * Lines and caret both refer to letters by index.
 */
#include "render/text_layout.h"

#include <algorithm>
#include <cmath>

#include "render/rich_text.h"

namespace vesk::render {
namespace {

struct Letter {
  char32_t codepoint;
  Rgba colour;
  GlyphId glyph;
  float x;  // pen position within its line
};

// The letters [begin, end) drawn on one line. The newline or space it broke at sits at end: not
// drawn, not in the width.
struct Line {
  std::size_t begin;
  std::size_t end;
  float width;
};

}  // namespace

void LayoutText(GlyphCache& glyphs, std::string_view text, const TextStyle& style, float boxWidth,
                float boxHeight, std::vector<PlacedGlyph>& out, int caretIndex,
                CaretPlace* caretAt) {
  std::vector<Letter> letters;
  const std::vector<TextRun> runs = style.richText
                                        ? ParseRichText(text, style.colour)
                                        : std::vector<TextRun>{{DecodeUtf8(text), style.colour}};
  for (const TextRun& run : runs) {
    for (char32_t cp : run.text) {
      letters.push_back({cp, run.colour, glyphs.Find(style.pixelSize, style.style, cp), 0});
    }
  }

  // Pen positions, breaking lines as we go.
  std::vector<Line> lines;
  std::size_t lineBegin = 0;
  std::size_t lastSpace = std::string_view::npos;
  float pen = 0;
  const auto close = [&](std::size_t end, float width) {
    lines.push_back({lineBegin, end, width});
  };
  for (std::size_t i = 0; i < letters.size(); ++i) {
    Letter& letter = letters[i];
    if (letter.codepoint == U'\n') {
      letter.x = pen;
      close(i, pen);
      lineBegin = i + 1;
      lastSpace = std::string_view::npos;
      pen = 0;
      continue;
    }
    if (i > lineBegin) {
      pen +=
          glyphs.Kerning(style.pixelSize, style.style, letters[i - 1].codepoint, letter.codepoint);
    }
    letter.x = pen;
    const float advance = glyphs.Get(letter.glyph).advance;
    if (letter.codepoint == U' ') {
      lastSpace = i;
    } else if (pen + advance > boxWidth && lastSpace != std::string_view::npos) {
      // Wrap after the last space: the rest of the word starts a new line.
      close(lastSpace, letters[lastSpace].x);
      lineBegin = lastSpace + 1;
      // The word moves to the new line's start. If its first letter stood at 80 and the pen is at
      // 95, the letters shift by 80 and the pen goes on from 15.
      const float shift = letters[lineBegin].x;
      for (std::size_t j = lineBegin; j <= i; ++j) letters[j].x -= shift;
      pen -= shift;
      lastSpace = std::string_view::npos;
    }
    pen += advance;
  }
  // Closed even when there are no letters, so an empty text still has one line for the caret.
  close(letters.size(), pen);

  const float lineHeight = static_cast<float>(glyphs.LineHeight(style.pixelSize, style.style));
  const auto caret =
      static_cast<std::size_t>(std::clamp<int>(caretIndex, 0, static_cast<int>(letters.size())));
  // Two lines of 20 in a box 100 high start at 30.
  float top = std::round((boxHeight - lineHeight * static_cast<float>(lines.size())) / 2);
  for (const Line& line : lines) {
    float left = 0;
    if (style.alignment == engine::TextAlignment::Center)
      left = std::round((boxWidth - line.width) / 2);
    if (style.alignment == engine::TextAlignment::Right) left = boxWidth - line.width;
    for (std::size_t i = line.begin; i < line.end; ++i) {
      const Glyph& glyph = glyphs.Get(letters[i].glyph);
      if (glyph.ink.Empty()) continue;
      out.push_back({letters[i].glyph, left + letters[i].x + static_cast<float>(glyph.left),
                     top + static_cast<float>(glyph.top), letters[i].colour});
    }
    // Lines don't share an index, because a new line begins one past the last one's end, so one
    // line at most takes the caret.
    if (caretAt != nullptr && caret >= line.begin && caret <= line.end) {
      const float x = caret < line.end ? letters[caret].x : line.width;
      *caretAt = {left + x, top, lineHeight};
    }
    top += lineHeight;
  }
}

}  // namespace vesk::render
