// A window's renderer bakes a large quad only once it stands still, and SDL's
// scaler draws it meanwhile: every frame shows it, and once it stands still
// the window shows what a single picture of the scene shows, to the pixel.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "platform/engine/image.h"
#include "platform/engine/platform.h"
#include "render/offscreen.h"
#include "render/render_resources.h"
#include "render/sdl_backend.h"
#include "render/sdl_picture.h"
#include "tests/render/render_test_support.h"

namespace vesk::render {
namespace {

// One pane of the window, frame after frame.
class WindowPane {
 public:
  WindowPane() : resources_(testing::Fixtures(), testing::Resources() / "fonts") {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, 360, 640, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    backend_ = std::make_unique<SdlBackend>(renderer_, resources_.pictures(), resources_.glyphs(),
                                            /*spreadBakes=*/true);
  }
  ~WindowPane() {
    backend_.reset();
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
  }

  Picture Draw(const engine::Platform& platform) {
    resources_.walker().Build(platform, list_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    backend_->Submit(list_, {0, 0, 360, 640});
    backend_->EndFrame();
    SDL_RenderFlush(renderer_);
    return FromSurface(surface_);
  }

 private:
  RenderResources resources_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<SdlBackend> backend_;
  DrawList list_;
};

engine::Element* AddImage(engine::Platform& platform, const std::string& sprite, engine::Vec3 at,
                          engine::Vec2 size, float turn, engine::Color colour) {
  engine::Element* e = platform.Canvas()->CreateChild(sprite);
  e->SetLocalPosition(at);
  e->SetLocalEulerAngles({0, 0, turn});
  e->SetSize(size);
  auto* image = e->AddComponent<engine::Image>();
  image->sprite = sprite;
  image->color = colour;
  return e;
}

bool Near(Rgba a, Rgba b) {
  return std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
}

TEST(SpreadBakes, AGrowingPanelShowsEveryFrameAndEndsAsTheSinglePicture) {
  testing::FixtureDevice device;
  engine::Platform& platform = *device.platform;
  // A green panel over the upper half, a turned card lower down: both far
  // larger than the quads that bake at once.
  engine::Element* panel =
      AddImage(platform, "UI/Panel", {0, 450, 0}, {900, 800}, 0, {0.2f, 0.8f, 0.3f, 1});
  AddImage(platform, "Cards/Vesk/nou cards_red 7", {0, -450, 0}, {480, 720}, 12, {1, 1, 1, 1});
  platform.RunFrame(1.0f / 60);
  WindowPane window;

  // The panel's middle, in pane pixels (three UI units a pixel, y down).
  const Rgba green{51, 204, 77, 255};
  for (int frame = 0; frame < 4; ++frame) {
    panel->SetSize({900.0f + 30 * frame, 800.0f + 30 * frame});
    const Picture shown = window.Draw(platform);
    EXPECT_TRUE(Near(shown.At(180, 170), green)) << "frame " << frame << " lost the panel";
  }
  window.Draw(platform);  // stands still: baked now
  const Picture still = window.Draw(platform);

  OffscreenRenderer single(testing::Fixtures(), testing::Resources() / "fonts");
  const Picture expected = single.Render(platform);
  ASSERT_EQ(still.width, expected.width);
  ASSERT_EQ(still.height, expected.height);
  int differing = 0;
  for (int y = 0; y < still.height; ++y) {
    for (int x = 0; x < still.width; ++x) differing += still.At(x, y) == expected.At(x, y) ? 0 : 1;
  }
  EXPECT_EQ(differing, 0) << "pixels that differ from the single picture";
}

}  // namespace
}  // namespace vesk::render
