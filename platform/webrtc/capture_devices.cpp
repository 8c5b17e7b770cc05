/*
 * Finds what the machine can capture with: a camera node by asking V4L2, a microphone by asking
 * GStreamer's device monitor. FindCameraDevice returns the first suitable node or an empty string,
 * and VoiceSource falls back to the silent source unless both a microphone and the element to read
 * it are present. The GStreamer checks start the library first and count a failed start as nothing
 * found.
 */
#include "platform/webrtc/capture_devices.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gst/gst.h>

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/webrtc/peer_pipeline.h"

namespace vesk::webrtc {

namespace {

// The number of a node named "videoN"; -1 for any other name.
int NodeNumber(const std::string& name) {
  constexpr std::string_view kPrefix = "video";
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return -1;
  int number = -1;
  const char* end = name.data() + name.size();
  const auto [rest, error] = std::from_chars(name.data() + kPrefix.size(), end, number);
  // The whole rest must be digits: "video10" gives 10, while "video1x" stops at the x and gives
  // -1.
  return error == std::errc() && rest == end ? number : -1;
}

bool IsCaptureDevice(const std::filesystem::path& node) {
  // Non-blocking, so that a node that is no device (or a busy one) cannot
  // hold the caller.
  const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  v4l2_capability capability{};
  const bool queried = ::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
  ::close(fd);
  if (!queried) return false;
  // A node's own abilities, where the driver tells them apart from those of
  // the whole device (a camera's metadata node shares its capture flag).
  const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) != 0
                                 ? capability.device_caps
                                 : capability.capabilities;
  return (caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
}

}  // namespace

std::string FindCameraDevice(const std::filesystem::path& folder) {
  std::vector<std::pair<int, std::filesystem::path>> nodes;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty loop, and so an empty
  // result, instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (const int number = NodeNumber(entry.path().filename().string()); number >= 0) {
      nodes.emplace_back(number, entry.path());
    }
  }
  // Sorted by number, as the folder's order is unspecified and text order would put video10 before
  // video2.
  std::sort(nodes.begin(), nodes.end());
  for (const auto& [number, node] : nodes) {
    if (IsCaptureDevice(node)) return node.string();
  }
  return {};
}

bool HasGStreamerElement(const std::string& name) {
  std::string error;
  if (!StartGStreamer(error)) return false;
  GstElementFactory* factory = gst_element_factory_find(name.c_str());
  if (factory == nullptr) return false;
  // The lookup returns a reference that the caller owns; only its existence matters here.
  gst_object_unref(factory);
  return true;
}

namespace {

bool HasMicrophone() {
  std::string error;
  if (!StartGStreamer(error)) return false;
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
  bool found = false;
  if (gst_device_monitor_start(monitor)) {
    GList* devices = gst_device_monitor_get_devices(monitor);
    // An empty list is a null pointer, which g_list_free_full accepts.
    found = devices != nullptr;
    g_list_free_full(devices, gst_object_unref);
    gst_device_monitor_stop(monitor);
  }
  gst_object_unref(monitor);
  return found;
}

}  // namespace

std::string VoiceSource() {
  return HasMicrophone() && HasGStreamerElement(kMicrophoneVoice) ? kMicrophoneVoice
                                                                  : kSilentVoice;
}

}  // namespace vesk::webrtc
