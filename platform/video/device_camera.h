#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/video/camera_source.h"
#include "platform/video/channel_link.h"
#include "platform/video/generated_camera.h"

namespace vesk::webrtc {
class GStreamerCamera;
}

namespace vesk::video_client {

// The machine's camera, read through GStreamer from source (a description:
// "v4l2src device=/dev/video0"), started at the first picture asked for and
// again after a release or when the size asked for changes. Until its first picture there is
// none; once it fails or its stream ends it says why in the log and the
// generated camera stands in for good.
class DeviceCamera : public CameraSource {
 public:
  DeviceCamera(std::string source, detail::LinkLog log);
  ~DeviceCamera() override;

  bool Capture(const CaptureRequest& request, std::vector<std::uint8_t>& rgba) override;
  void Release() override;
  // Whether the generated camera has taken over.
  bool fellBack() const { return fellBack_; }

 private:
  void FallBack(const std::string& why);

  const std::string source_;
  const detail::LinkLog log_;
  std::unique_ptr<webrtc::GStreamerCamera> camera_;
  GeneratedCamera generated_;
  bool fellBack_ = false;
};

// The camera of a device that may use the machine's: the first capture device
// among folder's video nodes, read by v4l2src; the generated camera when
// there is none or no v4l2src, as the log says.
std::unique_ptr<CameraSource> ChooseCamera(const std::filesystem::path& folder,
                                           const detail::LinkLog& log);

}  // namespace vesk::video_client
