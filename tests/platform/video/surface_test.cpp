/*
 * Lets one device watch another through video surfaces and checks the pixels, size and revision of
 * the images they fill. A picture goes from the shown device's camera through the service to the
 * viewer's surface, which writes it into the RawImage on the same element. All devices have to run
 * frames for this, so the tests step them together. The revision count tells a renewed picture
 * from one merely left in place.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/image.h"
#include "platform/video/generated_camera.h"
#include "platform/video/video_surface.h"
#include "tests/platform/video/video_device.h"

namespace vesk::video_client {
namespace {

using testing::FramesOfAll;
using testing::VideoDevice;

// Pixels are stored row by row, four bytes each, and alpha is dropped. There is no bounds check:
// the image must have a texture and x and y must lie inside it.
Rgb PixelAt(const engine::RawImage& image, int x, int y) {
  const auto* p =
      image.pixels().data() + (static_cast<std::size_t>(y) * image.textureWidth() + x) * 4;
  return {p[0], p[1], p[2]};
}

// A camera that shows one plain colour.
class PlainCamera : public CameraSource {
 public:
  explicit PlainCamera(Rgb colour) : colour_(colour) {}
  // The buffer arrives already sized, so the camera fills what it is given and ignores the
  // request.
  bool Capture(const CaptureRequest&, std::vector<std::uint8_t>& rgba) override {
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = colour_.r;
      rgba[i + 1] = colour_.g;
      rgba[i + 2] = colour_.b;
      rgba[i + 3] = 255;
    }
    return true;
  }

 private:
  Rgb colour_;
};

// Three devices in one room; the viewer has surfaces to look through.
class VideoSurfaceTest : public ::testing::Test {
 protected:
  // The frame after joining delivers the uids, which the tests need before they can point a tile
  // at a device.
  VideoSurfaceTest() {
    for (VideoDevice* device : all) device->JoinRoom();
    FramesOfAll(all, 1);
  }

  struct Tile {
    engine::RawImage* image;
    VideoSurface* surface;
  };
  // A surface on a new element of size width x height on device.
  static Tile AddTile(VideoDevice& device, Uid uid, float width = 240, float height = 320) {
    engine::Element* element = device.platform->Canvas()->CreateChild("Tile");
    element->SetSize({width, height});
    auto* image = element->AddComponent<engine::RawImage>();
    // The surface draws into the RawImage of its own element; without one it shows nothing and
    // logs a complaint.
    auto* surface = element->AddComponent<VideoSurface>(*device.engine);
    surface->SetForUser(uid);
    surface->SetVideoSurfaceType(VideoSurfaceType::RawImage);
    // 60 lies above the camera rates of 15 and 30 used here, so the surface's own limit does not
    // lower the counts.
    surface->SetGameFps(60);
    return {image, surface};
  }

  services::video::Service service;
  VideoDevice viewer{service, "phone-1"};
  VideoDevice shown{service, "phone-2"};
  VideoDevice bystander{service, "phone-3"};
  std::vector<VideoDevice*> all{&viewer, &shown, &bystander};
};

TEST_F(VideoSurfaceTest, SurfacesShowTheirUidsLatestFrameAndTheLocalCamera) {
  const Tile remote = AddTile(viewer, shown.uid());
  const Tile local = AddTile(viewer, kLocalVideo);
  const Tile square = AddTile(viewer, shown.uid(), 100, 100);
  const Tile shownOwn = AddTile(shown, kLocalVideo);
  FramesOfAll(all, 10);

  ASSERT_TRUE(remote.image->HasTexture());
  EXPECT_EQ(remote.image->textureWidth(), 240);
  EXPECT_EQ(remote.image->textureHeight(), 320);
  // The point (4, 4) lies in the plain background near the corner, where the picture has its uid's
  // colour.
  EXPECT_EQ(PixelAt(*remote.image, 4, 4), GeneratedCamera::ColourOf(shown.uid()));
  EXPECT_NE(PixelAt(*remote.image, 4, 4), GeneratedCamera::ColourOf(bystander.uid()));
  ASSERT_TRUE(local.image->HasTexture());
  EXPECT_EQ(PixelAt(*local.image, 4, 4), GeneratedCamera::ColourOf(viewer.uid()));

  // The very frame the other device shows as its own camera, this frame.
  EXPECT_EQ(remote.image->pixels(), shownOwn.image->pixels());

  // A square element gets the middle of the portrait picture (hidden mode).
  ASSERT_EQ(square.image->textureWidth(), 240);
  ASSERT_EQ(square.image->textureHeight(), 240);
  // The picture is 240 x 320, so a square leaves out 320 - 240 = 80 rows, 40 of them at the top.
  // Row y of the square is row y + 40 of the full picture, and 239 matches 279.
  for (int y : {0, 120, 239}) {
    for (int x : {0, 120, 239}) {
      EXPECT_EQ(PixelAt(*square.image, x, y), PixelAt(*remote.image, x, y + 40));
    }
  }
}

TEST_F(VideoSurfaceTest, PictureIsRenewedAtTheCamerasFrameRate) {
  const Tile remote = AddTile(viewer, shown.uid());
  // The first picture arrives before counting starts; the 60 frames that follow are one second,
  // which gives 15 renewals.
  FramesOfAll(all, 1);
  const auto before = remote.image->revision();
  FramesOfAll(all, 60);
  EXPECT_EQ(remote.image->revision() - before, 15u);

  // A faster encoding on the shown device, asked for landscape but fixed to
  // portrait.
  VideoEncoderConfiguration faster;
  // The sides are swapped on purpose: the texture must stay 240 x 320 while only the rate changes.
  faster.width = 320;
  faster.height = 240;
  faster.frameRate = 30;
  ASSERT_TRUE(shown.engine->SetVideoEncoderConfiguration(faster));
  FramesOfAll(all, 1);
  const auto fasterBefore = remote.image->revision();
  FramesOfAll(all, 60);
  EXPECT_EQ(remote.image->revision() - fasterBefore, 30u);
  EXPECT_EQ(remote.image->textureWidth(), 240);
  EXPECT_EQ(remote.image->textureHeight(), 320);
}

TEST_F(VideoSurfaceTest, StoppingLeavesTheLastPictureInPlace) {
  // The destroyed engine has to come last, because the enabling calls at the end of the loop
  // cannot bring it back for another row.
  const std::vector<std::pair<const char*, std::function<void(Tile&)>>> stoppers = {
      {"observer off", [&](Tile&) { viewer.engine->DisableVideoObserver(); }},
      {"video off", [&](Tile&) { viewer.engine->DisableVideo(); }},
      {"surface disabled", [](Tile& tile) { tile.surface->SetEnabled(false); }},
      {"surface removed",
       [](Tile& tile) { tile.surface->element().RemoveComponent(tile.surface); }},
      {"engine destroyed", [&](Tile&) { viewer.engine->Destroy(); }},
  };
  for (const auto& [name, stop] : stoppers) {
    Tile tile = AddTile(viewer, shown.uid());
    FramesOfAll(all, 5);
    ASSERT_TRUE(tile.image->HasTexture()) << name;
    stop(tile);
    // Read after stopping, so a picture drawn earlier does not count. At 15 a second the next 30
    // frames would otherwise bring several new ones.
    const auto revision = tile.image->revision();
    FramesOfAll(all, 30);
    EXPECT_EQ(tile.image->revision(), revision) << name;
    EXPECT_TRUE(tile.image->HasTexture()) << name;
    // Each row gets a fresh tile, so a picture left by the previous row cannot satisfy its texture
    // check.
    tile.image->element().Destroy();
    viewer.engine->EnableVideo();
    viewer.engine->EnableVideoObserver();
  }
}

TEST_F(VideoSurfaceTest, PluggedCameraIsWhatOthersSee) {
  const Rgb teal{0, 128, 128};
  ASSERT_TRUE(shown.engine->SetCameraSource(std::make_unique<PlainCamera>(teal)));
  const Tile remote = AddTile(viewer, shown.uid());
  FramesOfAll(all, 5);
  // This is the centre, where the generated camera draws its digits, so plain teal shows that its
  // picture is gone.
  EXPECT_EQ(PixelAt(*remote.image, 120, 160), teal);
}

TEST_F(VideoSurfaceTest, SurfaceWithoutRawImageSaysSoOnce) {
  engine::Element* element = viewer.platform->Canvas()->CreateChild("Bare");
  auto* surface = element->AddComponent<VideoSurface>(*viewer.engine);
  surface->SetForUser(shown.uid());
  // A rate of zero is refused.
  EXPECT_FALSE(surface->SetGameFps(0));
  FramesOfAll(all, 10);
  int complaints = 0;
  for (const auto& line : viewer.logLines) {
    complaints += line.text.find("has no RawImage") != std::string::npos ? 1 : 0;
  }
  // The surface looks for its image over ten frames but may log the problem only once, or the log
  // would grow with every frame.
  EXPECT_EQ(complaints, 1);
}

}  // namespace
}  // namespace vesk::video_client
