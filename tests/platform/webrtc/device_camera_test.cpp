// The machine's camera through GStreamer, with videotestsrc standing in for
// v4l2src, and the published voice's source. These start GStreamer
// pipelines, so they run with the network tests.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/video/device_camera.h"
#include "platform/video/generated_camera.h"
#include "platform/webrtc/capture_devices.h"
#include "platform/webrtc/gstreamer_camera.h"
#include "platform/webrtc/peer_pipeline.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 240;
constexpr int kHeight = 320;

struct Pixel {
  int r, g, b, a;
  friend bool operator==(Pixel, Pixel) = default;
};

Pixel At(const std::vector<std::uint8_t>& rgba, int x, int y) {
  const auto* p = rgba.data() + (static_cast<std::size_t>(y) * kWidth + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Waits (a bounded while, in real time: the camera runs on its own) until
// done holds.
template <typename Done>
bool Within(std::chrono::milliseconds timeout, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

TEST(GStreamerCameraTest, HandsOnTheNewestPictureAsRgbaOfItsSize) {
  std::string error;
  // A landscape source, as most cameras are, into the portrait picture.
  const auto camera = webrtc::GStreamerCamera::Start(
      {"videotestsrc is-live=true pattern=red ! video/x-raw,width=640,height=480", kWidth,
       kHeight},
      error);
  ASSERT_NE(camera, nullptr) << error;
  std::vector<std::uint8_t> rgba(kWidth * kHeight * 4);
  ASSERT_TRUE(Within(5s, [&] { return camera->Latest(rgba); }));
  // Letterboxed, not stretched: red across the middle, black bands above and below.
  EXPECT_EQ(At(rgba, 0, kHeight / 2), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(At(rgba, kWidth - 1, kHeight / 2), (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(At(rgba, kWidth / 2, 2), (Pixel{0, 0, 0, 255}));
  // A buffer of another size gets nothing.
  std::vector<std::uint8_t> small(16 * 16 * 4);
  EXPECT_FALSE(camera->Latest(small));
  EXPECT_EQ(camera->Problem(), "");
}

TEST(DeviceCameraTest, ShowsItsSourceUntilItEndsThenTheGeneratedCamera) {
  std::vector<std::string> lines;
  video_client::DeviceCamera camera(
      "videotestsrc is-live=true pattern=green num-buffers=20",
      [&lines](bool problem, std::string_view line) {
        EXPECT_TRUE(problem);
        lines.emplace_back(line);
      });
  constexpr video_client::Uid kUid = 77;
  std::vector<std::uint8_t> rgba(kWidth * kHeight * 4);
  const video_client::CaptureRequest request{kWidth, kHeight, 0.0, kUid, 1};
  ASSERT_TRUE(Within(5s, [&] { return camera.Capture(request, rgba); }));
  EXPECT_EQ(At(rgba, 4, 4), (Pixel{0, 255, 0, 255}));
  EXPECT_FALSE(camera.fellBack());
  // Twenty pictures at fifteen a second: the stream ends, and from then on
  // the generated camera paints.
  ASSERT_TRUE(Within(5s, [&] { return camera.Capture(request, rgba) && camera.fellBack(); }));
  const auto colour = video_client::GeneratedCamera::ColourOf(kUid);
  EXPECT_EQ(At(rgba, 4, 4), (Pixel{colour.r, colour.g, colour.b, 255}));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("stopped: the camera's stream ended; the generated camera stands in"),
            std::string::npos)
      << lines[0];
}

TEST(DeviceCameraTest, ACameraThatDoesNotStartIsReplacedAtOnce) {
  struct Case {
    std::string source;
    std::string says;
  };
  for (const Case& c : {Case{"nosuchcamerasrc", "no element \"nosuchcamerasrc\""},
                        Case{"v4l2src device=/nonexistent/video0", "/nonexistent/video0"}}) {
    SCOPED_TRACE(c.source);
    std::string said;
    video_client::DeviceCamera camera(c.source,
                                      [&said](bool, std::string_view line) { said = line; });
    std::vector<std::uint8_t> rgba(kWidth * kHeight * 4);
    EXPECT_TRUE(camera.Capture({kWidth, kHeight, 0.0, 5, 1}, rgba));
    EXPECT_TRUE(camera.fellBack());
    EXPECT_NE(said.find("does not start"), std::string::npos) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
  }
}

TEST(PublisherVoiceTest, TheVoiceSourceIsTheOneChosenAndAMissingOneIsNamed) {
  // This machine's choice must start, whatever it is; silence where the
  // device monitor finds no microphone.
  const std::string chosen = webrtc::VoiceSource();
  for (const std::string& source :
       {chosen, std::string(webrtc::kSilentVoice), std::string("audiotestsrc is-live=true")}) {
    SCOPED_TRACE(source);
    webrtc::PeerSettings settings;
    settings.voiceSource = source;
    std::string error;
    EXPECT_NE(webrtc::PeerPipeline::Publisher(settings, {}, error), nullptr) << error;
  }
  // A source that is missing, or one that cannot start: no publisher, so the
  // session makes one with silence instead.
  for (const std::string& source :
       {std::string("nosuchmicrophonesrc"), std::string("filesrc location=/nonexistent/voice")}) {
    SCOPED_TRACE(source);
    webrtc::PeerSettings settings;
    settings.voiceSource = source;
    std::string error;
    EXPECT_EQ(webrtc::PeerPipeline::Publisher(settings, {}, error), nullptr);
    EXPECT_NE(error, "");
  }
}

}  // namespace
}  // namespace vesk
