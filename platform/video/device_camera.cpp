/*
 * Supplies the local picture from a GStreamer camera and turns to the generated one when that
 * fails. ChooseCamera decides once, by what the machine offers; the DeviceCamera it may return
 * decides again at each Capture, since a device can fail later.
 */
#include "platform/video/device_camera.h"

#include <utility>

#include "platform/webrtc/capture_devices.h"
#include "platform/webrtc/gstreamer_camera.h"

namespace vesk::video_client {

DeviceCamera::DeviceCamera(std::string source, detail::LinkLog log)
    : source_(std::move(source)), log_(std::move(log)) {}

// Defined here because the header only declares GStreamerCamera, and unique_ptr needs the complete
// type to delete it.
DeviceCamera::~DeviceCamera() = default;

bool DeviceCamera::Capture(const CaptureRequest& request, std::vector<std::uint8_t>& rgba) {
  if (fellBack_) return generated_.Capture(request, rgba);
  if (!camera_ || camera_->width() != request.width || camera_->height() != request.height) {
    // The old camera goes first, so that it no longer holds the device when the new one starts.
    camera_.reset();
    std::string error;
    camera_ = webrtc::GStreamerCamera::Start({source_, request.width, request.height}, error);
    if (!camera_) {
      FallBack("does not start: " + error);
      return generated_.Capture(request, rgba);
    }
  }
  if (const std::string problem = camera_->Problem(); !problem.empty()) {
    FallBack("stopped: " + problem);
    return generated_.Capture(request, rgba);
  }
  return camera_->Latest(rgba);
}

void DeviceCamera::Release() { camera_.reset(); }

// Nothing clears fellBack_, not even Release, so the device is not tried again and the reason is
// logged once.
void DeviceCamera::FallBack(const std::string& why) {
  fellBack_ = true;
  camera_.reset();
  if (log_) log_(true, "camera " + source_ + " " + why + "; the generated camera stands in");
}

std::unique_ptr<CameraSource> ChooseCamera(const std::filesystem::path& folder,
                                           const detail::LinkLog& log) {
  const std::string device = webrtc::FindCameraDevice(folder);
  if (device.empty()) {
    if (log) log(false, "no camera in " + folder.string() + ": the generated camera");
    return std::make_unique<GeneratedCamera>();
  }
  if (!webrtc::HasGStreamerElement("v4l2src")) {
    if (log) log(true, "camera " + device + " without v4l2src (gstreamer1.0-plugins-good): "
                       "the generated camera");
    return std::make_unique<GeneratedCamera>();
  }
  if (log) log(false, "camera " + device);
  return std::make_unique<DeviceCamera>("v4l2src device=\"" + device + "\"", log);
}

}  // namespace vesk::video_client
