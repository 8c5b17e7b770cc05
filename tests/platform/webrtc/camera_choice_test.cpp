// Which camera a device that may use the machine's gets, decided from the
// video nodes of a folder; no GStreamer pipeline starts here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/video/device_camera.h"
#include "platform/video/generated_camera.h"
#include "platform/webrtc/capture_devices.h"

namespace vesk::video_client {
namespace {

namespace fs = std::filesystem;

class CameraChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("vesk-camera-choice-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(CameraChoiceTest, WithoutACaptureDeviceTheGeneratedCameraIsChosen) {
  // Nodes that look like cameras and are none: a plain file, a character
  // device that is no video device, names that only start like one.
  std::ofstream(folder_ / "video0") << "not a device";
  fs::create_symlink("/dev/null", folder_ / "video1");
  std::ofstream(folder_ / "video");
  std::ofstream(folder_ / "videox");
  fs::create_directory(folder_ / "video2");
  for (const fs::path& folder : {folder_, folder_ / "missing"}) {
    SCOPED_TRACE(folder.string());
    EXPECT_EQ(webrtc::FindCameraDevice(folder), "");
    std::vector<std::string> lines;
    const auto camera = ChooseCamera(folder, [&lines](bool problem, std::string_view line) {
      EXPECT_FALSE(problem);
      lines.emplace_back(line);
    });
    EXPECT_NE(dynamic_cast<GeneratedCamera*>(camera.get()), nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "no camera in " + folder.string() + ": the generated camera");
  }
}

}  // namespace
}  // namespace vesk::video_client
