// The mouse wheel: it reaches the scroll view under the pointer through the
// element it is over, and moves the content within its range.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/image.h"
#include "platform/engine/platform.h"
#include "platform/engine/scroll_view.h"
#include "tests/platform/engine/test_platform.h"

namespace vesk::engine {
namespace {

using testing::TestPlatform;

// On the default 1080 x 1920 pane a pixel is a Canvas unit.
Vec2 Screen(float canvasX, float canvasY) {
  return {540 + canvasX, 960 + canvasY};
}

struct Strip {
  TestPlatform t;
  Element* view = nullptr;
  Element* content = nullptr;
  ScrollView* scroll = nullptr;

  // A 1000-wide view of 2000-wide content at its start, with one picture on
  // the content and a picture outside the view.
  explicit Strip(bool vertical) {
    view = t.platform->Canvas()->CreateChild("View");
    view->SetSize({1000, 200});
    content = view->CreateChild("Content");
    content->SetSize({2000, 200});
    Element* card = content->CreateChild("Card");
    card->SetLocalPosition({-500, 0, 0});
    card->AddComponent<Image>();
    Element* outside = t.platform->Canvas()->CreateChild("Outside");
    outside->SetLocalPosition({0, 600, 0});
    outside->AddComponent<Image>();
    scroll = view->AddComponent<ScrollView>();
    scroll->content = content->Ref();
    scroll->vertical = vertical;
    scroll->SetHorizontalNormalizedPosition(0);
  }
  void Wheel(Vec2 at, Vec2 notches) {
    t.platform->Input().Wheel(at, notches);
    t.Frames(1);
  }
};

TEST(Wheel, MovesTheContentUnderThePointerWithinItsRange) {
  // A view that scrolls sideways only takes the up-and-down wheel too: down
  // (towards the user) and right move towards the end.
  struct Case {
    Vec2 notches;
    float expectedX;
  };
  const Case cases[] = {
      {{0, -1}, 500 - 120}, {{1, 0}, 500 - 120}, {{0, 2}, 500}, {{0, -20}, -500}};
  for (const Case& c : cases) {
    Strip strip(false);
    strip.Wheel(Screen(-400, 0), {0, 0.5f});  // towards the start: already there
    ASSERT_FLOAT_EQ(strip.content->localPosition().x, 500);
    strip.Wheel(Screen(0, 0), c.notches);
    EXPECT_FLOAT_EQ(strip.content->localPosition().x, c.expectedX)
        << c.notches.x << ", " << c.notches.y;
  }
}

TEST(Wheel, ElsewhereOrOnAnUpAndDownViewItLeavesTheRowAlone) {
  Strip strip(false);
  strip.Wheel(Screen(0, 600), {0, -1});  // over another picture
  strip.Wheel(Screen(0, -800), {0, -1});  // over nothing
  EXPECT_FLOAT_EQ(strip.content->localPosition().x, 500);

  // With both directions the up-and-down wheel scrolls up and down only.
  Strip both(true);
  both.content->SetSize({2000, 600});
  both.scroll->SetVerticalNormalizedPosition(1);
  both.content->Find("Card")->SetLocalPosition({-500, 200, 0});  // in view
  const float top = both.content->localPosition().y;
  both.Wheel(Screen(0, 0), {0, -1});
  EXPECT_FLOAT_EQ(both.content->localPosition().x, 500);
  EXPECT_FLOAT_EQ(both.content->localPosition().y, top + 120);
}

}  // namespace
}  // namespace vesk::engine
