/*
 * Samples the easing curves directly, then runs tweens on a test platform frame by frame and reads
 * the element's transform back. A tween advances only while its platform runs frames, writes its
 * value into the element or hands it to a callback, and calls its completion handler at the end.
 * The expected values rest on a frame of 1/60 second, so 0.5 seconds is 30 frames. Cancelling a
 * tween, destroying its element or losing its bound owner ends it early without completion.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/engine/platform.h"
#include "platform/tween/easing.h"
#include "platform/tween/tweener.h"
#include "tests/platform/engine/test_platform.h"

namespace vesk::tween {
namespace {

using engine::Element;
using engine::Vec3;
using engine::testing::TestPlatform;

TEST(Easing, StandardCurvesAtSamplePoints) {
  struct Case {
    Ease ease;
    float t;
    float expected;
  };
  // Both halves of InOutQuad are sampled, and the four OutBounce points fall one in each arc of
  // the curve, which breaks at 1/2.75, 2/2.75 and 2.5/2.75. In the first arc 7.5625 * 0.25 * 0.25
  // = 0.47265625.
  const Case cases[] = {
      {Ease::Linear, 0.25f, 0.25f},          {Ease::Linear, 0.8f, 0.8f},
      {Ease::InQuad, 0.25f, 0.0625f},        {Ease::InQuad, 0.75f, 0.5625f},
      {Ease::OutQuad, 0.25f, 0.4375f},       {Ease::OutQuad, 0.75f, 0.9375f},
      {Ease::InOutQuad, 0.25f, 0.125f},      {Ease::InOutQuad, 0.5f, 0.5f},
      {Ease::InOutQuad, 0.75f, 0.875f},      {Ease::OutBounce, 0.25f, 0.47265625f},
      {Ease::OutBounce, 0.5f, 0.765625f},    {Ease::OutBounce, 0.75f, 0.97265625f},
      {Ease::OutBounce, 0.95f, 0.98453125f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5f)
        << "ease " << static_cast<int>(c.ease) << " at " << c.t;
  }
  for (Ease ease : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::OutBounce}) {
    EXPECT_FLOAT_EQ(Evaluate(ease, 0), 0);
    EXPECT_FLOAT_EQ(Evaluate(ease, 1), 1);
    EXPECT_FLOAT_EQ(Evaluate(ease, 1.5f), 1) << "progress is clamped";
  }
}

// Members initialise in declaration order, so the platform must stay first: the tweener and the
// card are both obtained from it.
struct TweenFixture : ::testing::Test {
  TestPlatform t;
  Tweener& tweener = Tweener::Of(*t.platform);
  Element* card = t.platform->Canvas()->CreateChild("Card");
};

TEST_F(TweenFixture, MovesByFrameTimeWithItsEaseAndCompletesOnce) {
  int completions = 0;
  tweener.MoveLocalY(*card, 100, 0.5f).SetEase(Ease::OutQuad).SetOnComplete([&] { ++completions; });
  card->SetLocalPosition({7, 0, 0});  // other axes stay the element's own
  // 15 of 30 frames is progress 0.5, and OutQuad gives 1 - 0.5 * 0.5 = 0.75, hence y = 75.
  t.Frames(15);
  EXPECT_NEAR(card->localPosition().y, 75, 1e-3f);
  EXPECT_FLOAT_EQ(card->localPosition().x, 7);
  // Frame 29 is the last one before the end; completion must come with frame 30, together with the
  // exact target value.
  t.Frames(14);
  EXPECT_EQ(completions, 0);
  t.Frames(1);
  EXPECT_FLOAT_EQ(card->localPosition().y, 100);
  EXPECT_EQ(completions, 1);
  t.Frames(30);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(tweener.IsTweening(*card));
}

TEST_F(TweenFixture, WorldMovesRotationsAndScales) {
  Element* parent = t.platform->Canvas()->CreateChild("Parent");
  // The parent's offset makes world and local positions differ, so a Move that wrote its target as
  // a local position would miss world x = 1.
  parent->SetLocalPosition({300, 0, 0});
  card->SetParent(parent, false);
  tweener.Move(*card, {1, 2, 0}, 0.25f);
  tweener.RotateZ(*card, -15, 0.25f);
  tweener.Scale(*card, {1.25f, 1.25f, 1}, 0.25f);
  t.Frames(15);
  EXPECT_NEAR(card->position().x, 1, 1e-4f);
  EXPECT_NEAR(card->position().y, 2, 1e-4f);
  // The angle reads back as -15, not as the equivalent 345.
  EXPECT_FLOAT_EQ(card->localEulerAngles().z, -15);
  EXPECT_EQ(card->localScale(), (Vec3{1.25f, 1.25f, 1}));
}

TEST_F(TweenFixture, ADelayedAnimationStartsFromWhereTheElementIsThen) {
  tweener.MoveLocalX(*card, 100, 0.5f).SetDelay(0.5f);
  t.Frames(10);
  EXPECT_FLOAT_EQ(card->localPosition().x, 0);
  card->SetLocalPosition({-100, 0, 0});
  // 20 frames use up the rest of the delay and 15 are half the move. Midway from -100 to 100 is 0;
  // a start taken when the tween was created would give 50.
  t.Frames(20 + 15);
  EXPECT_NEAR(card->localPosition().x, 0, 1e-3f);
  t.Frames(15);
  EXPECT_FLOAT_EQ(card->localPosition().x, 100);
}

// The effect pop-up's timing: 0.25 wait, 0.25 grow, 0.75 wait, 0.25 shrink.
TEST_F(TweenFixture, ChainedAnimationsKeepTheirTiming) {
  int doneAtFrame = 0;
  tweener.Scale(*card, {1, 1, 1}, 0.25f)
      .SetDelay(0.25f)
      .SetEase(Ease::OutBounce)
      .SetOnComplete([&] {
        // The second tween is created inside the first one's completion. Its wait counts from
        // there: 15 + 15 frames, then 45 + 15, ends at frame 90, so the handover may neither lose
        // nor gain a frame.
        tweener.Scale(*card, {0.01f, 0.01f, 1}, 0.25f).SetDelay(0.75f).SetOnComplete([&] {
          doneAtFrame = static_cast<int>(t.platform->Time().frameCount);
        });
      });
  t.Frames(120);
  EXPECT_EQ(doneAtFrame, 90);
}

TEST_F(TweenFixture, CancelStopsWithoutCompletion) {
  Element* other = t.platform->Canvas()->CreateChild("Other");
  int completions = 0;
  tweener.MoveLocalX(*card, 100, 0.5f).SetOnComplete([&] { ++completions; });
  tweener.Scale(*card, {2, 2, 2}, 0.5f).SetOnComplete([&] { ++completions; });
  tweener.Value(*card, 0, 1, 0.5f, [](float) {}).SetOnComplete([&] { ++completions; });
  TweenHandle single = tweener.MoveLocalX(*other, 50, 0.5f).SetOnComplete([&] { ++completions; });
  // The surviving tween adds 10 and the four cancelled ones 1 each, so a total of 10 means that it
  // alone completed.
  tweener.MoveLocalY(*other, 50, 0.5f).SetOnComplete([&] { completions += 10; });
  t.Frames(6);
  const float x = card->localPosition().x;
  tweener.Cancel(*card);
  single.Cancel();
  EXPECT_FALSE(single.IsActive());
  EXPECT_FALSE(tweener.IsTweening(*card));
  t.Frames(60);
  EXPECT_FLOAT_EQ(card->localPosition().x, x);
  EXPECT_FLOAT_EQ(other->localPosition().y, 50);
  EXPECT_EQ(completions, 10);
}

// The element goes mid-flight, and its memory is freed at the end of that
// frame; later steps must not read it (the ASan build checks that).
TEST_F(TweenFixture, AnAnimationOnADestroyedElementStopsWithoutTouchingIt) {
  int completions = 0, updates = 0;
  tweener.MoveLocal(*card, {100, 100, 0}, 0.5f).SetOnComplete([&] { ++completions; });
  tweener.Value(*card, 0, 1, 0.5f, [&](float) { ++updates; }).SetOnComplete([&] { ++completions; });
  tweener.Scale(*card, {2, 2, 2}, 0.1f).SetDelay(1).SetOnComplete([&] { ++completions; });
  t.platform->Timers().After(
      0.2, [&] { ++completions; }, card->Ref());
  // Five frames leave the two running tweens, the delayed scale and the 0.2 second timer all
  // unfinished, so each of them meets the destroyed element.
  t.Frames(5);
  const int updatesBefore = updates;
  card->Destroy();
  t.Frames(120);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(updates, updatesBefore);
  EXPECT_EQ(tweener.ActiveCount(), 0u);
}

TEST_F(TweenFixture, ValueAnimationsReportEveryStepAndStopWithTheirOwner) {
  std::vector<float> seen;
  tweener.Value(0, 1, 0.05f, [&](float v) { seen.push_back(v); });
  auto owner = std::make_shared<int>(0);
  int ownedUpdates = 0;
  // The weak pointer does not keep the owner alive. This tween would run for 60 frames, so only
  // the reset can stop it after three.
  tweener.Value(10, 20, 1, [&](float) { ++ownedUpdates; }).BindTo(std::weak_ptr<const void>(owner));
  t.Frames(3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NEAR(seen[0], 1.0f / 3, 1e-4f);
  EXPECT_FLOAT_EQ(seen[2], 1);
  owner.reset();
  const int before = ownedUpdates;
  t.Frames(10);
  EXPECT_EQ(ownedUpdates, before);
}

TEST(Tweener, EachPlatformHasItsOwn) {
  TestPlatform one, two;
  Element* a = one.platform->Canvas()->CreateChild("A");
  Tweener::Of(*one.platform).MoveLocalX(*a, 10, 0.1f);
  EXPECT_EQ(&Tweener::Of(*one.platform), &Tweener::Of(*one.platform));
  EXPECT_NE(&Tweener::Of(*one.platform), &Tweener::Of(*two.platform));
  EXPECT_EQ(Tweener::Of(*two.platform).ActiveCount(), 0u);
  // Ten frames outlast the 0.1 second tween, so a tweener shared between platforms would have
  // moved the element here.
  two.Frames(10);
  EXPECT_FLOAT_EQ(a->localPosition().x, 0);
  one.Frames(10);
  EXPECT_FLOAT_EQ(a->localPosition().x, 10);
}

}  // namespace
}  // namespace vesk::tween
