#include <gtest/gtest.h>

#include "platform/engine/camera.h"
#include "platform/engine/platform.h"
#include "tests/platform/engine/test_platform.h"

namespace vesk::engine {
namespace {

using testing::TestPlatform;

// On a 1080 x 1920 pane the 10 world units of the view's height are 1920
// pixels from the bottom edge: screen y = (world y + 5) / 10 * 1920.
TEST(Camera, WorldRowsOfTheHandAndTheKeyboardLine) {
  const Camera camera(1080, 1920);
  struct Case {
    float worldY;
    float screenY;  // from the bottom
  };
  for (const Case c : {Case{-2.3f, 518.4f}, Case{0.8f, 1113.6f}, Case{-5, 0}, Case{5, 1920}}) {
    const Vec3 screen = camera.WorldToScreenPoint({0, c.worldY, 0});
    EXPECT_NEAR(screen.y, c.screenY, 1e-2f) << "world y " << c.worldY;
    EXPECT_NEAR(screen.x, 540, 1e-3f);
    EXPECT_NEAR(camera.ScreenToWorldPoint({540, c.screenY, 0}).y, c.worldY, 1e-4f);
  }
  // Rows counted from the top of the pane, as a picture shows them.
  EXPECT_NEAR(1920 - camera.WorldToScreenPoint({0, -2.3f, 0}).y, 1401.6f, 1e-2f);
  EXPECT_NEAR(1920 - camera.WorldToScreenPoint({0, 0.8f, 0}).y, 806.4f, 1e-2f);
  // The width follows the pane's aspect: 1080 pixels are 5.625 world units.
  EXPECT_NEAR(camera.ScreenToWorldPoint({0, 0, 0}).x, -2.8125f, 1e-4f);
  EXPECT_NEAR(camera.ScreenToWorldPoint({1080, 0, 0}).x, 2.8125f, 1e-4f);
}

TEST(Camera, SmallWindowPaneShowsTheSameCanvas) {
  TestPlatform t;
  t.platform->SetPaneSize(360, 640);
  Element* corner = t.platform->Canvas()->CreateChild("TopRight");
  corner->SetLocalPosition({540, 960, 0});
  const Vec2 screen = t.platform->ScreenPositionOf(*corner);
  EXPECT_NEAR(screen.x, 360, 1e-2f);
  EXPECT_NEAR(screen.y, 640, 1e-2f);
}

TEST(Camera, ScreenPointToLocalPointInRectangle) {
  TestPlatform t;
  Element* rect = t.platform->Canvas()->CreateChild("Rect");
  rect->SetLocalPosition({200, -300, 0});
  rect->SetLocalEulerAngles({0, 0, 90});
  rect->SetLocalScale({2, 2, 1});
  // The pane's centre is the Canvas origin; the rect's centre is at pixel
  // (540 + 200, 960 - 300) on a 1080 x 1920 pane.
  const auto centre =
      t.platform->MainCamera().ScreenPointToLocalPointInRectangle(*rect, {740, 660});
  ASSERT_TRUE(centre.has_value());
  EXPECT_NEAR(centre->x, 0, 1e-2f);
  EXPECT_NEAR(centre->y, 0, 1e-2f);
  // 20 pixels right of it is 10 local units along the turned rect's -y.
  const auto right = t.platform->MainCamera().ScreenPointToLocalPointInRectangle(*rect, {760, 660});
  ASSERT_TRUE(right.has_value());
  EXPECT_NEAR(right->x, 0, 1e-2f);
  EXPECT_NEAR(right->y, -10, 1e-2f);

  // Edge-on to the camera there is no such point.
  rect->SetLocalEulerAngles({0, 90, 0});
  EXPECT_FALSE(t.platform->MainCamera().ScreenPointToLocalPointInRectangle(*rect, {740, 660}));
}

}  // namespace
}  // namespace vesk::engine
