// The card pictures painted on the bakery's thread, or by the caller through
// the bakery's prepared ink, are the pictures the painter makes straight from
// the fonts. A concurrency test: the thread paints while the caller takes.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "render/card_bakery.h"
#include "render/card_painter.h"
#include "render/font_library.h"
#include "tests/render/render_test_support.h"

namespace vesk::render {
namespace {

void ExpectSamePixels(const Picture& baked, const Picture& direct, const char* what) {
  ASSERT_EQ(baked.width, direct.width) << what;
  ASSERT_EQ(baked.height, direct.height) << what;
  EXPECT_TRUE(baked.rgba == direct.rgba) << what << " differs from the painter's own";
}

TEST(CardBakery, PicturesEqualThoseThePainterDrawsFromTheFonts) {
  FontLibrary fonts(testing::Resources() / "fonts");
  ASSERT_TRUE(fonts.error().empty()) << fonts.error();
  CardBakery bakery(fonts);
  FontLabelInks direct(fonts);
  CardPainter painter(direct);

  // The back and the first faces are the thread's first; the others are
  // most likely still waiting, so the caller paints them.
  const std::vector<std::optional<CardFace>> cards = {std::nullopt,
                                                      CardFace{"blue", "0"},
                                                      CardFace{"blue", "1"},
                                                      CardFace{"red", "6"},
                                                      CardFace{"green", "draw2"},
                                                      CardFace{"yellow", "skip"},
                                                      CardFace{"black", "draw4"},
                                                      CardFace{"blue", "wild"}};
  for (const auto& card : cards) {
    const Picture expected = card ? painter.PaintFace(*card) : painter.PaintBack();
    ExpectSamePixels(bakery.Take(card), expected, card ? card->value.c_str() : "back");
  }
  // Taken again, a card is painted again, the same.
  ExpectSamePixels(bakery.Take(CardFace{"red", "6"}), painter.PaintFace({"red", "6"}), "6 again");
}

}  // namespace
}  // namespace vesk::render
