/*
 * Runs a GStreamer pipeline that turns a camera's output into RGBA pictures of one size and keeps
 * a copy of the newest. Start builds the pipeline and hooks OnSample and OnBusMessage to it; these
 * run on GStreamer's threads and write latest and problem, which Latest and Problem read under the
 * same mutex. Both hooks hold a bare pointer to Impl, so Impl must keep its heap address, and its
 * destructor stops the pipeline before the fields go.
 */
#include "platform/webrtc/gstreamer_camera.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/webrtc/gstreamer_parse.h"
#include "platform/webrtc/peer_pipeline.h"

namespace vesk::webrtc {

struct GStreamerCamera::Impl {
  GStreamerCamera::Settings settings;
  GstElement* pipeline = nullptr;
  std::atomic<bool> stopping{false};
  std::atomic<std::uint64_t> count{0};
  mutable std::mutex mutex;
  std::vector<std::uint8_t> latest;  // empty before the first picture
  std::string problem;

  ~Impl() {
    // Pictures that still arrive during the shutdown are pulled and dropped. Setting the state to
    // NULL ends the streaming threads, so OnSample no longer uses this Impl afterwards; then the
    // bus handler, which holds the same pointer, is taken off.
    stopping = true;
    if (pipeline == nullptr) return;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
  }

  void Stopped(const std::string& why) {
    std::lock_guard lock(mutex);
    // The first reason stays, as later errors are often only its consequences.
    if (problem.empty()) problem = why;
  }

  static GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      self->Stopped(std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) + ": " +
                    ErrorText(error));
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
      self->Stopped("the camera's stream ended");
    }
    // A sync handler that answers GST_BUS_DROP has to release the message itself. Dropping keeps
    // messages from piling up on a bus that no loop reads.
    gst_message_unref(message);
    return GST_BUS_DROP;
  }

  static GstFlowReturn OnSample(GstAppSink* sink, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr) return GST_FLOW_OK;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    // Four bytes a pixel: 240 x 320 gives 307200. The cast comes first so that the product is
    // computed in size_t, not int.
    const std::size_t size =
        static_cast<std::size_t>(self->settings.width) * self->settings.height * 4;
    if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      // The caps fix the size; a shorter buffer is no picture of it.
      if (map.size >= size && !self->stopping) {
        std::lock_guard lock(self->mutex);
        self->latest.assign(map.data, map.data + size);
        ++self->count;
      }
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }
};

GStreamerCamera::GStreamerCamera(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GStreamerCamera::~GStreamerCamera() = default;

std::unique_ptr<GStreamerCamera> GStreamerCamera::Start(const Settings& settings,
                                                        std::string& error) {
  if (settings.width <= 0 || settings.height <= 0 || settings.frameRate <= 0) {
    error = "the camera's size and rate must be positive";
    return nullptr;
  }
  if (!StartGStreamer(error)) return nullptr;
  // Square pixels, so that a camera of another shape is letterboxed rather
  // than stretched; the sink keeps only the newest picture and never holds
  // the camera back.
  const std::string description =
      settings.source + " ! videoconvert ! videoscale ! videorate ! "
      "video/x-raw,format=RGBA,pixel-aspect-ratio=1/1,width=" + std::to_string(settings.width) +
      ",height=" + std::to_string(settings.height) +
      ",framerate=" + std::to_string(settings.frameRate) + "/1 ! "
      "appsink name=pictures sync=false max-buffers=1 drop=true";
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  impl->pipeline = gst_pipeline_new(nullptr);
  // A new pipeline has a floating reference; sinking it makes Impl the owner, and the destructor's
  // unref gives it back, on the early returns below too.
  gst_object_ref_sink(impl->pipeline);
  GstElement* content = ParseBin(description, false, error);
  if (content == nullptr) return nullptr;
  // The pipeline takes over the bin's floating reference, so content is not released here.
  gst_bin_add(GST_BIN(impl->pipeline), content);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(content), "pictures");
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = &Impl::OnSample;
  // Set before PLAYING, so that the first picture already finds its callback. The struct is
  // copied; impl.get() stays valid when the unique_ptr is moved at the end.
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, impl.get(), nullptr);
  gst_object_unref(sink);
  GstBus* bus = gst_element_get_bus(impl->pipeline);
  gst_bus_set_sync_handler(bus, &Impl::OnBusMessage, impl.get(), nullptr);
  gst_object_unref(bus);
  if (gst_element_set_state(impl->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    // The bus usually said why (no such device, busy).
    std::lock_guard lock(impl->mutex);
    // The lock is declared after impl and so is released before impl, with its mutex, is
    // destroyed.
    error = impl->problem.empty() ? "the camera does not start" : impl->problem;
    return nullptr;
  }
  return std::unique_ptr<GStreamerCamera>(new GStreamerCamera(std::move(impl)));
}

int GStreamerCamera::width() const { return impl_->settings.width; }
int GStreamerCamera::height() const { return impl_->settings.height; }

bool GStreamerCamera::Latest(std::vector<std::uint8_t>& rgba) const {
  std::lock_guard lock(impl_->mutex);
  // A buffer of another size is refused rather than resized, which keeps the copy within both
  // vectors.
  if (impl_->latest.empty() || rgba.size() != impl_->latest.size()) return false;
  std::memcpy(rgba.data(), impl_->latest.data(), rgba.size());
  return true;
}

std::string GStreamerCamera::Problem() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->problem;
}

std::uint64_t GStreamerCamera::Count() const { return impl_->count; }

}  // namespace vesk::webrtc
