/*
 * Renders the RenderProbe scene into a Picture and checks chosen pixels, or counts of pixels,
 * against positions worked out by hand. The fixture builds the scene on a FixtureDevice and runs
 * one frame, so a test can draw at once; a test that changes the scene runs another platform frame
 * before it draws. Positions follow from the pane's centre at pixel (180, 320): pixel x is 180 +
 * UI x / 3 and pixel y is 320 - UI y / 3, because UI y grows upwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/engine/button.h"
#include "platform/engine/image.h"
#include "platform/engine/input_field.h"
#include "platform/engine/platform.h"
#include "platform/engine/text.h"
#include "render/offscreen.h"
#include "render/sdl_picture.h"
#include "tests/render/render_test_support.h"

namespace vesk::render {
namespace {

// Pane pixels (origin top-left) of the fixture: the pane is 360 x 640 and the
// Canvas 1080 x 1920, so one pixel is three UI units.
struct Probe {
  const char* what;
  float x;
  float y;
  Rgba expected;
};

// Expected wherever no element covers the pane, so a probe that finds it proves that nothing was
// drawn there.
constexpr Rgba kBackground{26, 26, 31, 255};
// Allowed difference for each channel: against 255, a value of 241 still passes and 240 does not.
constexpr int kTolerance = 14;

// Compares red, green and blue one by one and leaves alpha out, so a pixel matches only if every
// colour channel is close.
bool Near(Rgba a, Rgba b) {
  return std::abs(a.r - b.r) <= kTolerance && std::abs(a.g - b.g) <= kTolerance &&
         std::abs(a.b - b.b) <= kTolerance;
}

std::string Show(Rgba c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// device_ owns the platform and with it the element tree that root_ points into, so root_ is valid
// only as long as device_ lives. The renderer reads the same fixtures folder as the device, plus
// the fonts of the resources.
class OffscreenTest : public ::testing::Test {
 protected:
  OffscreenTest() : renderer_(testing::Fixtures(), testing::Resources() / "fonts") {
    engine::Platform& platform = *device_.platform;
    const auto made = platform.Instantiate("RenderProbe", platform.Canvas());
    // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor cannot
    // do that.
    EXPECT_TRUE(made) << made.error;
    root_ = made.element;
    // A two-by-two magenta video frame.
    auto* video = root_->Find("Video")->GetComponent<engine::RawImage>();
    std::vector<std::uint8_t> pixels;
    // Four pixels of four bytes each, RGBA, make the 16 bytes of a 2 x 2 frame.
    for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), {255, 0, 255, 255});
    EXPECT_TRUE(video->SetPixels(2, 2, pixels));
    platform.RunFrame(1.0f / 60);
  }

  // Draws the platform's present state anew on each call, so two calls with a change and a frame
  // between them give two different pictures.
  Picture Render() { return renderer_.Render(*device_.platform); }

  testing::FixtureDevice device_;
  OffscreenRenderer renderer_;
  engine::Element* root_ = nullptr;
};

TEST_F(OffscreenTest, DrawsTheFixtureWhereItsTransformsPutIt) {
  const Picture frame = Render();
  ASSERT_EQ(frame.width, 360);
  ASSERT_EQ(frame.height, 640);
  // The 30-degree turned box (400 x 200 at (0, -100)) has its top-right
  // corner at UI (123.2, 86.6) from the Canvas centre, that is pixel
  // (221.1, 291.1); its centre is pixel (180, 353.3).
  const Probe probes[] = {
      {"background", 10, 10, kBackground},
      {"tinted image", 80, 120, {255, 128, 0, 255}},
      {"mask's own picture", 280, 95, {0, 0, 255, 255}},
      {"masked child inside its mask", 280, 120, {255, 0, 0, 255}},
      {"masked child right of its mask", 340, 120, kBackground},
      {"masked child left of its mask", 220, 120, kBackground},
      {"turned box just inside its corner", 217.0f, 297.4f, {0, 255, 0, 255}},
      {"turned box just outside its corner", 224.4f, 286.2f, kBackground},
      {"where the corner would be unturned", 246.7f, 320, kBackground},
      {"spun box inside its narrowed width", 100, 510, {255, 255, 255, 255}},
      {"spun box beyond its narrowed width", 117, 510, kBackground},
      {"raw image", 296.7f, 453.3f, {255, 0, 255, 255}},
  };
  for (const Probe& p : probes) {
    // The cast drops the fraction: the raw image's probe (296.7, 453.3) reads pixel (296, 453).
    const Rgba got = frame.At(static_cast<int>(p.x), static_cast<int>(p.y));
    EXPECT_TRUE(Near(got, p.expected))
        << p.what << ": got " << Show(got) << ", wanted " << Show(p.expected);
  }
}

// Counts pixels instead of probing single ones, since the exact place of a letter's strokes
// depends on the font. The loops cover the label's box: UI x -50 to 450 becomes pixel 163.3 to
// 330, and UI y -550 to -750 becomes 503.3 to 570.
TEST_F(OffscreenTest, DrawsTextInItsTagColours) {
  const Picture frame = Render();
  // The label's box: UI x -50..450, y -750..-550 from the centre.
  int red = 0, white = 0;
  for (int y = 503; y < 570; ++y) {
    for (int x = 163; x < 330; ++x) {
      const Rgba c = frame.At(x, y);
      // Each comparison adds 1 or 0. The background (26, 26, 31) counts for neither colour, nor do
      // the half-covered edges of letters that fall below 200.
      red += c.r > 200 && c.g < 90 && c.b < 90;
      white += c.r > 200 && c.g > 200 && c.b > 200;
    }
  }
  EXPECT_GT(red, 80) << "the tagged word";
  EXPECT_GT(white, 80) << "the rest in the label's colour";
}

TEST_F(OffscreenTest, FollowsTheSceneFromFrameToFrame) {
  engine::Element* tinted = root_->Find("Tinted");
  // The orange image at pixel (80, 120) is the one DrawsTheFixtureWhereItsTransformsPutIt finds
  // there, so once it is hidden the same pixel must fall back to the background.
  tinted->SetActive(false);
  auto* video = root_->Find("Video")->GetComponent<engine::RawImage>();
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), {0, 255, 255, 255});
  // Same size as the frame set in the constructor, so only the content tells the renderer that the
  // picture has changed.
  ASSERT_TRUE(video->SetPixels(2, 2, pixels));
  device_.platform->RunFrame(1.0f / 60);

  const Picture frame = Render();
  EXPECT_TRUE(Near(frame.At(80, 120), kBackground)) << "an inactive element draws nothing";
  EXPECT_TRUE(Near(frame.At(296, 453), Rgba{0, 255, 255, 255})) << "a new video frame shows";
}

TEST_F(OffscreenTest, BrokenOrHugeNumbersInTheSceneHarmNothing) {
  engine::Element* canvas = device_.platform->Canvas();
  // Gives every broken element both an image and a text child, so the bad position, scale or size
  // reaches the drawing of pictures and of glyphs alike, together with an absurd font size.
  const auto add = [&](engine::Vec3 at, engine::Vec3 scale, engine::Vec2 size) {
    engine::Element* e = canvas->CreateChild("Broken");
    e->SetAsFirstSibling();  // under the fixture, whatever it draws
    e->SetLocalPosition(at);
    e->SetLocalScale(scale);
    e->SetSize(size);
    e->AddComponent<engine::Image>()->sprite = "Cards/Vesk/nou cards_red 1";
    auto* text = e->CreateChild("Label")->AddComponent<engine::Text>();
    text->text = "x";
    text->fontSize = 1e9f;
  };
  // The four cases are a position that is not a number, a scale of 1e20, a very wide but almost
  // flat box, and a scale of zero.
  add({NAN, 0, 0}, {1, 1, 1}, {100, 100});
  add({0, 0, 0}, {1e20f, 1e20f, 1}, {100, 100});
  add({0, 0, 0}, {1, 1, 1}, {1e9f, 0.001f});
  add({0, 0, 0}, {0, 0, 0}, {100, 100});
  device_.platform->RunFrame(1.0f / 60);
  const Picture frame = Render();
  // Reaching this line shows that the frame and the drawing survived; the orange pixel shows that
  // the bad elements did not spoil what is drawn after them.
  EXPECT_TRUE(Near(frame.At(80, 120), Rgba{255, 128, 0, 255}))
      << "the rest of the scene still draws";
}

TEST_F(OffscreenTest, TheKeyboardFocusShowsAsARingAndASelectionAsAHighlight) {
  engine::Platform& platform = *device_.platform;
  const auto add = [&](const char* name, engine::Vec3 at, engine::Vec2 size) {
    engine::Element* e = platform.Canvas()->CreateChild(name);
    e->SetLocalPosition(at);
    e->SetSize(size);
    e->AddComponent<engine::Image>();
    return e;
  };
  add("Button", {0, 300, 0}, {240, 100})->AddComponent<engine::Button>();
  engine::Element* box = add("Field", {0, 150, 0}, {400, 90});
  engine::Element* label = box->CreateChild("Text");
  label->SetSize({400, 90});
  label->AddComponent<engine::Text>()->fontSize = 60;
  auto* field = box->AddComponent<engine::InputField>();
  // The field shows its content through this label, so it is set before SetText.
  field->textComponent = label;
  field->SetText("hello");
  platform.RunFrame(1.0f / 60);

  // The ring's band is 8 to 14 UI units outside the button: pixel (223, 220).
  const auto ring = [&] { return Near(Render().At(223, 220), Rgba{255, 168, 0, 255}); };
  // Bluish pixels over the field's text line.
  const auto highlighted = [&] {
    const Picture frame = Render();
    int blue = 0;
    // The field is 400 x 90 units at (0, 150), which is pixel x 113.3 to 246.7 and y 255 to 285.
    // Grey tones have nearly equal blue and red, so neither the plain box nor grey text edges are
    // counted.
    for (int y = 256; y < 285; ++y) {
      for (int x = 114; x < 247; ++x) blue += frame.At(x, y).b > frame.At(x, y).r + 30;
    }
    return blue;
  };
  // Checked before any key is pressed, so that the ring seen later can only come from the focus.
  EXPECT_FALSE(ring());
  platform.Input().KeyPress(engine::Key::Tab);  // the button comes first
  platform.RunFrame(1.0f / 60);
  EXPECT_TRUE(ring());

  platform.Input().KeyPress(engine::Key::Tab);  // on to the field: its text is selected
  platform.RunFrame(1.0f / 60);
  EXPECT_FALSE(ring());
  EXPECT_GT(highlighted(), 100);
  // Moving the caret drops the selection, so no bluish pixel may be left.
  platform.Input().KeyPress(engine::Key::Right);
  platform.RunFrame(1.0f / 60);
  EXPECT_EQ(highlighted(), 0);
}

TEST_F(OffscreenTest, WritesTheScreenshotAsAPng) {
  vesk::testing::TempFolder folder;
  const auto file = folder / "shot.png";
  std::string error;
  ASSERT_TRUE(WriteScreenshot(*device_.platform, file, &error)) << error;
  // The device's own assets are the fixtures, without fonts: the scene still draws.
  const Picture read = LoadPicture(file, &error);
  // Stops here if the file could not be read back, before a pixel is looked up.
  ASSERT_EQ(read.width, 360) << error;
  EXPECT_TRUE(Near(read.At(80, 120), Rgba{255, 128, 0, 255}));
  // The parent folder does not exist, so the write has to fail, and the message must name the
  // file.
  EXPECT_FALSE(WriteScreenshot(*device_.platform, folder / "no/such/folder/shot.png", &error));
  EXPECT_NE(error.find("shot.png"), std::string::npos);
}

}  // namespace
}  // namespace vesk::render
