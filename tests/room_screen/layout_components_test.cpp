// The layout and effect components on a bare device: stretching to the
// camera's view and the falling particle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/image.h"
#include "platform/engine/platform.h"
#include "room_screen/align_scale_class.h"
#include "room_screen/particle_behaviour.h"
#include "tests/support/temp_folder.h"

namespace vesk {
namespace {

// Each test gives a root element its component, runs the platform for a frame and reads the
// transform back. The components are never called directly, so their work has to happen inside
// RunFrame.
class LayoutComponentsTest : public ::testing::Test {
 protected:
  LayoutComponentsTest() {
    engine::PlatformSettings settings;
    settings.dataFolder = folder_.path();
    settings.forceFileCredentials = true;
    settings.randomSeed = 7;
    platform_ = std::make_unique<engine::Platform>(settings);
  }

  // A world-space sprite of the given size at position.
  engine::Element* Sprite(engine::Vec2 size, engine::Vec3 position) {
    engine::Element* sprite = platform_->CreateRoot("Sprite");
    sprite->SetSize(size);
    sprite->SetLocalPosition(position);
    sprite->AddComponent<engine::Image>()->sprite = "Backgrounds/Table";
    return sprite;
  }

  // Declared before platform_, so the folder is there before the platform starts in it and
  // outlives it, as members are destroyed in reverse order.
  testing::TempFolder folder_;
  std::unique_ptr<engine::Platform> platform_;
};

TEST_F(LayoutComponentsTest, StretchesTheChosenSidesToTheView) {
  // A 1080 x 1920 pane with orthographic size 5: the view spans x -2.8125 to
  // 2.8125 and y -5 to 5.
  struct Case {
    const char* what;
    // The order is left, top, bottom, right, as the one-sided cases below show: {0, 1, 0, 0} moves
    // only the top edge.
    AlignScaleClass::Sides sides;
    bool keepAspect;
    engine::Vec2 size;
    engine::Vec3 position;
    // Expected x scale, y scale and the sprite's edges afterwards.
    float scaleX, scaleY, left, right, bottom, top;
  };
  // The scale is the wanted width or height over the sprite's size. Left only: the right edge is 1
  // + 2 / 2 = 2, the new width is 2 + 2.8125 = 4.8125, and half of that is the scale 2.40625. Top
  // and bottom: the view is 10 high, so a sprite 4 high gets 10 / 4 = 2.5, which keeping the
  // aspect also puts on x.
  const std::vector<Case> cases = {
      {"left and right",
       {1, 0, 0, 1},
       false,
       {2, 1},
       {0.7f, 0.3f, 0},
       2.8125f,
       1,
       -2.8125f,
       2.8125f,
       -0.2f,
       0.8f},
      {"top and bottom", {0, 1, 1, 0}, false, {1, 4}, {0.5f, 1, 0}, 1, 2.5f, 0, 1, -5, 5},
      {"top and bottom, aspect kept",
       {0, 1, 1, 0},
       true,
       {1, 4},
       {0, 0, 0},
       2.5f,
       2.5f,
       -1.25f,
       1.25f,
       -5,
       5},
      {"left only: the right side stays",
       {1, 0, 0, 0},
       false,
       {2, 1},
       {1, 0, 0},
       2.40625f,
       1,
       -2.8125f,
       2,
       -0.5f,
       0.5f},
      {"right only: the left side stays",
       {0, 0, 0, 1},
       false,
       {2, 1},
       {1, 0, 0},
       1.40625f,
       1,
       0,
       2.8125f,
       -0.5f,
       0.5f},
      {"top only: the bottom stays",
       {0, 1, 0, 0},
       false,
       {1, 2},
       {0, 1, 0},
       1,
       2.5f,
       -0.5f,
       0.5f,
       0,
       5},
      {"bottom only: the top stays",
       {0, 0, 1, 0},
       false,
       {1, 2},
       {0, -1, 0},
       1,
       2.5f,
       -0.5f,
       0.5f,
       -5,
       0},
      {"a half is no stretch",
       {0.5f, 0, 0, 0.5f},
       true,
       {2, 1},
       {1, 0, 0},
       1,
       1,
       0,
       2,
       -0.5f,
       0.5f},
  };
  for (const Case& test : cases) {
    engine::Element* sprite = Sprite(test.size, test.position);
    auto* align = sprite->AddComponent<AlignScaleClass>();
    align->StretchToCamera = test.sides;
    align->KeepAspectRatio = test.keepAspect;
    platform_->RunFrame(1.0f / 60);
    const engine::Vec3 scale = sprite->localScale();
    const engine::Vec3 at = sprite->position();
    // The position is the sprite's centre, so an edge lies half the scaled size away. It is read
    // after the frame because stretching one side moves the centre too: for left only from 1 to
    // (-2.8125 + 2) / 2 = -0.40625.
    const float halfWidth = test.size.x * scale.x / 2;
    const float halfHeight = test.size.y * scale.y / 2;
    EXPECT_NEAR(scale.x, test.scaleX, 1e-4) << test.what;
    EXPECT_NEAR(scale.y, test.scaleY, 1e-4) << test.what;
    EXPECT_NEAR(at.x - halfWidth, test.left, 1e-4) << test.what;
    EXPECT_NEAR(at.x + halfWidth, test.right, 1e-4) << test.what;
    EXPECT_NEAR(at.y - halfHeight, test.bottom, 1e-4) << test.what;
    EXPECT_NEAR(at.y + halfHeight, test.top, 1e-4) << test.what;
    sprite->Destroy();
  }
}

TEST_F(LayoutComponentsTest, AParticleFallsSpinsAndStartsAgainAtTheTop) {
  const std::vector<std::string> looks = {"Particles/Star", "Particles/Dot"};
  engine::Element* element = platform_->CreateRoot("Particle");
  element->SetLocalPosition({40, 0, 2});
  element->AddComponent<engine::Image>();
  auto* particle = element->AddComponent<ParticleBehaviour>();
  particle->PossibleParticle = looks;
  const auto lookIsOneOf = [&] {
    const std::string& sprite = particle->thisImage->sprite;
    return sprite == looks[0] || sprite == looks[1];
  };
  const auto speedsInRange = [&] {
    return particle->speedFall >= -7 && particle->speedFall <= -3 &&
           particle->speedRotation >= -10 && particle->speedRotation <= 10 &&
           particle->speedScale == 5;
  };

  platform_->RunFrame(1.0f / 60);
  ASSERT_NE(particle->thisImage, nullptr);
  EXPECT_TRUE(lookIsOneOf());
  EXPECT_TRUE(speedsInRange());
  // The element started at y 0, so after one frame y is the speed itself: the fall is counted per
  // frame, not multiplied by the 1/60 s.
  EXPECT_FLOAT_EQ(element->localPosition().y, particle->speedFall);
  EXPECT_FLOAT_EQ(element->localEulerAngles().y, 5);
  EXPECT_FLOAT_EQ(element->localEulerAngles().z, particle->speedRotation);

  // At -1599 a fall of 3 would pass -1600: the particle starts again at the top.
  element->SetLocalPosition({40, -1599, 2});
  // Set by hand to make the sum known: -1599 - 3 = -1602, below -1600. Only y jumps, to 1600; x
  // and z stay.
  particle->speedFall = -3;
  platform_->RunFrame(1.0f / 60);
  EXPECT_EQ(element->localPosition(), (engine::Vec3{40, 1600, 2}));
  EXPECT_TRUE(lookIsOneOf());
  EXPECT_TRUE(speedsInRange());
  // Just above the limit it keeps falling.
  element->SetLocalPosition({40, -1597, 2});
  // Set again because the restart may have changed the speed. -1597 - 3 lands exactly on -1600,
  // which is still allowed: a restart needs y below the limit.
  particle->speedFall = -3;
  platform_->RunFrame(1.0f / 60);
  EXPECT_FLOAT_EQ(element->localPosition().y, -1600);
}

}  // namespace
}  // namespace vesk
