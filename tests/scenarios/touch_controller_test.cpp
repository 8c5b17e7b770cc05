// touchController hands the pointer's touches to the touchable under it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/collider_2d.h"
#include "platform/engine/platform.h"
#include "room_screen/touch_controller.h"
#include "tests/support/temp_folder.h"

namespace vesk::testing {
namespace {

// Stands in for a touchable object: it notes each call in order and returns true to each touch.
// The test reads from calls both who was touched and which phases arrived.
class RecordingTouchable final : public engine::Component, public ITouchable {
 public:
  explicit RecordingTouchable(bool mustFocus) : mustFocus_(mustFocus) {}
  bool MustFocus() const override { return mustFocus_; }
  void SetMustFocus(bool value) override { mustFocus_ = value; }
  bool TouchBegan(TouchPoint) override { return Note("began"); }
  bool TouchMoved(TouchPoint, bool isInBounds) override {
    return Note(isInBounds ? "moved in" : "moved out");
  }
  bool TouchEnded(TouchPoint) override { return Note("ended"); }
  std::vector<std::string> calls;

 private:
  bool Note(std::string call) {
    calls.push_back(std::move(call));
    return true;
  }
  bool mustFocus_;
};

// The parameter is the mustFocus value given to both touchables, so the same gesture is run once
// with focus and once without.
class TouchControllerTest : public ::testing::TestWithParam<bool> {
 protected:
  TouchControllerTest() : platform_(Settings()) {}
  engine::PlatformSettings Settings() {
    engine::PlatformSettings settings;
    settings.dataFolder = data_.path();
    settings.assetsFolder = data_.path();
    settings.randomSeed = 1;
    return settings;
  }
  // Nothing moves the new object from its default place, so two of them overlap and sortingOrder
  // alone decides which is on top. The element belongs to the platform, and the returned reference
  // is good only as long as that lives.
  RecordingTouchable& Touchable(const std::string& name, int sortingOrder, bool mustFocus) {
    engine::Element* element = platform_.CreateRoot(name);
    element->SetSize({2, 2});
    element->AddComponent<engine::Collider2D>()->sortingOrder = sortingOrder;
    return *element->AddComponent<RecordingTouchable>(mustFocus);
  }
  engine::Vec2 Centre() const {
    return {platform_.MainCamera().pixelWidth() / 2.0f,
            platform_.MainCamera().pixelHeight() / 2.0f};
  }

  // Must stay declared before platform_: members are built in this order, and Settings() reads the
  // folder's path while platform_ is being constructed.
  TempFolder data_;
  engine::Platform platform_;
};

// Every step of the gesture gets a frame of its own, so each can be told apart in the recorded
// calls.
TEST_P(TouchControllerTest, TheTopmostTouchableTakesTheTouchAndFocusKeepsIt) {
  const bool mustFocus = GetParam();
  RecordingTouchable& below = Touchable("Below", 1, mustFocus);
  RecordingTouchable& above = Touchable("Above", 2, mustFocus);
  platform_.CreateRoot("Touches")->AddComponent<touchController>();
  platform_.RunFrame(1.0f / 60);

  platform_.Input().PointerDown(Centre());
  platform_.RunFrame(1.0f / 60);
  // Five pixels off the centre is still on the object, which gives "moved in"; the later point
  // (10, 10) is off it and gives "moved out".
  platform_.Input().PointerMove({Centre().x + 5, Centre().y});
  platform_.RunFrame(1.0f / 60);
  // Away from both objects, the finger still moves the focused one.
  platform_.Input().PointerMove({10, 10});
  platform_.RunFrame(1.0f / 60);
  platform_.Input().PointerUp({10, 10});
  platform_.RunFrame(1.0f / 60);
  // One more frame after the release would reveal a call that comes late or twice, as the lists
  // are compared whole.
  platform_.RunFrame(1.0f / 60);

  EXPECT_TRUE(below.calls.empty());
  const std::vector<std::string> focused = {"began", "moved in", "moved out", "ended"};
  // Without focus even the small move within the object is not passed on, so "began" stays the
  // only call.
  EXPECT_EQ(above.calls, mustFocus ? focused : std::vector<std::string>{"began"});
}

INSTANTIATE_TEST_SUITE_P(Focus, TouchControllerTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "MustFocus" : "NoFocus");
});

}  // namespace
}  // namespace vesk::testing
