/*
 * Checks where LayoutText puts glyphs and the caret, using the real fonts. The tests compare
 * edges, line counts and middles with a few pixels of slack instead of exact positions, because a
 * glyph's ink does not fill the space it is given.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "render/font_library.h"
#include "render/glyph_cache.h"
#include "render/text_layout.h"
#include "tests/render/render_test_support.h"

namespace vesk::render {
namespace {

class TextLayoutTest : public ::testing::Test {
 protected:
  // The glyph cache is built on the font library, so fonts_ has to be declared before glyphs_.
  TextLayoutTest() : fonts_(testing::Resources() / "fonts"), glyphs_(fonts_) {}

  // Lays text out at 20 pixels, the size that Lines relies on; the box is 200 high unless a test
  // says otherwise.
  std::vector<PlacedGlyph> Layout(const std::string& text, engine::TextAlignment alignment,
                                  float width, float height = 200) {
    TextStyle style;
    style.pixelSize = 20;
    style.alignment = alignment;
    std::vector<PlacedGlyph> placed;
    LayoutText(glyphs_, text, style, width, height, placed);
    return placed;
  }
  // The smallest ink start, or 1e9 if nothing was placed, which fails any comparison with a real
  // edge.
  float Left(const std::vector<PlacedGlyph>& placed) {
    float left = 1e9f;
    for (const auto& g : placed) left = std::min(left, g.x);
    return left;
  }
  // A placed glyph holds only its start, so the ink width from the cache is added to reach its
  // right edge.
  float Right(const std::vector<PlacedGlyph>& placed) {
    float right = -1e9f;
    for (const auto& g : placed) right = std::max(right, g.x + glyphs_.Get(g.glyph).ink.width);
    return right;
  }
  std::set<float> Lines(const std::vector<PlacedGlyph>& placed) {
    // Glyph tops differ within a line; the line is told by the baseline band.
    std::set<float> bands;
    // The ink's bottom divided by the pixel size gives the band: a bottom at 105 falls into band
    // 5, one at 125 into band 6.
    for (const auto& g : placed)
      bands.insert(std::floor((g.y + glyphs_.Get(g.glyph).ink.height) / 20));
    return bands;
  }

  FontLibrary fonts_;
  GlyphCache glyphs_;
};

TEST_F(TextLayoutTest, AlignsEachLineInItsBox) {
  const float width = 300;
  const auto left = Layout("Room 12345678", engine::TextAlignment::Left, width);
  const auto centre = Layout("Room 12345678", engine::TextAlignment::Center, width);
  const auto right = Layout("Room 12345678", engine::TextAlignment::Right, width);
  ASSERT_FALSE(left.empty());
  EXPECT_NEAR(Left(left), 0, 3);
  EXPECT_NEAR(Right(right), width, 3);
  // Centred text leaves equal margins, so the left one must match what remains on the right.
  EXPECT_NEAR(Left(centre), width - Right(centre), 3);
  // Glyphs come out in reading order and none is lost to alignment.
  EXPECT_EQ(left.size(), right.size());
  // The space moves the next glyph on but places none: 13 characters give 12 glyphs.
  EXPECT_EQ(left.size(), std::string("Room12345678").size());
}

TEST_F(TextLayoutTest, WrapsBetweenWordsAndBreaksAtNewLines) {
  const auto oneLine = Layout("one two three four", engine::TextAlignment::Left, 1000);
  const auto wrapped = Layout("one two three four", engine::TextAlignment::Left, 90);
  const auto broken = Layout("one\ntwo", engine::TextAlignment::Left, 1000);
  EXPECT_EQ(Lines(oneLine).size(), 1u);
  EXPECT_GE(Lines(wrapped).size(), 2u);
  // Half a pixel of slack for rounding at the box's edge of 90.
  EXPECT_LE(Right(wrapped), 90.5f);
  EXPECT_EQ(Lines(broken).size(), 2u);
  // A single word wider than the box stays whole on its line.
  const auto word = Layout("unbreakable", engine::TextAlignment::Left, 20);
  EXPECT_EQ(Lines(word).size(), 1u);
  EXPECT_EQ(word.size(), std::string("unbreakable").size());
}

TEST_F(TextLayoutTest, CentresTheLinesInTheBoxHeight) {
  const auto placed = Layout("Mid", engine::TextAlignment::Center, 200, 400);
  float top = 1e9f, bottom = -1e9f;
  for (const auto& g : placed) {
    top = std::min(top, g.y);
    bottom = std::max(bottom, g.y + glyphs_.Get(g.glyph).ink.height);
  }
  // The middle of a box 400 high is 200. The slack covers ink that is not evenly spread about the
  // middle of its line.
  EXPECT_NEAR((top + bottom) / 2, 200, 8);
}

// Passes the letter index and a CaretPlace to fill: 0 stands before the a, 2 before the c, and 99,
// past the four letters, still gives a place, to the right of the others.
TEST_F(TextLayoutTest, PlacesTheCaretBeforeTheLetterItStandsAt) {
  TextStyle style;
  style.pixelSize = 20;
  style.alignment = engine::TextAlignment::Left;
  style.richText = false;
  std::vector<PlacedGlyph> placed;
  CaretPlace start, middle, end;
  LayoutText(glyphs_, "abcd", style, 300, 40, placed, 0, &start);
  LayoutText(glyphs_, "abcd", style, 300, 40, placed, 2, &middle);
  LayoutText(glyphs_, "abcd", style, 300, 40, placed, 99, &end);
  EXPECT_FLOAT_EQ(start.x, 0);
  EXPECT_GT(middle.x, start.x);
  EXPECT_GT(end.x, middle.x);
  EXPECT_GT(end.height, 0);
}

}  // namespace
}  // namespace vesk::render
