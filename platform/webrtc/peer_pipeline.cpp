/*
 * Builds and runs GStreamer pipelines around one webrtcbin, either sending pictures and a voice or
 * decoding what a remote side sends. Both factory functions go through Build, connect their own
 * signals, and then set the pipeline to PLAYING. A publisher's start leads to an offer and its
 * pushed pictures feed an appsrc; a subscriber waits for a remote offer, answers it, and grows a
 * decoding branch for a received stream when its pad appears. GStreamer's threads call static
 * handlers that carry a raw Impl pointer, so the handlers and the public methods share Impl's
 * atomics, and the destructor has to stop the pipeline before it releases anything.
 */
#include "platform/webrtc/peer_pipeline.h"

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/webrtc/gstreamer_parse.h"

namespace vesk::webrtc {

// Callers on several threads may race here: call_once makes the later ones wait for the first. The
// outcome stays in failure, so a start that failed is not retried and later calls report the same
// text.
bool StartGStreamer(std::string& error) {
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    GError* problem = nullptr;
    if (!gst_init_check(nullptr, nullptr, &problem)) failure = "GStreamer: " + ErrorText(problem);
  });
  // Assigned on success too, which clears whatever text the caller's string held before.
  error = failure;
  return failure.empty();
}

// The element pointers here are owned references that the destructor drops, except content, which
// is borrowed from the pipeline that holds it. Signal and bus handlers keep this object's address,
// so it must stay on the heap at one place; moving the unique_ptr around it is fine.
struct PeerPipeline::Impl {
  PeerCallbacks callbacks;
  PeerSettings settings;
  bool publisher = false;
  GstElement* pipeline = nullptr;
  // What the description made, inside the pipeline; a subscriber's decoders
  // join it, next to their webrtcbin.
  GstBin* content = nullptr;
  GstElement* webrtc = nullptr;
  GstElement* camera = nullptr;      // publisher: the appsrc of the pictures
  GstElement* microphone = nullptr;  // publisher: the voice's volume
  // A subscriber's received voice, once it came, and its volume; a
  // publisher's voice source.
  std::atomic<GstElement*> voice{nullptr};
  // Remembers the last SetVolume so that a voice branch made later can start at it; atomic because
  // the setter and the pad-added handler run on different threads.
  std::atomic<double> volume{1.0};
  std::atomic<bool> voiceFailed{false};
  // Kept for the pipeline's life, as the agent must stay configured.
  GstObject* ice = nullptr;
  // A latch: it goes from false to true once, and PushPicture refuses pictures from then on.
  std::atomic<bool> failed{false};
  // Set at the start of destruction; the handlers test it before they call the owner.
  std::atomic<bool> stopping{false};

  // The exchange lets one caller through, so when several elements fail in a row the owner hears
  // the first problem and not the ones that follow from it.
  void Fail(const std::string& problem) {
    if (stopping || failed.exchange(true)) return;
    if (callbacks.onFailure) callbacks.onFailure(problem);
  }

  // Also runs for a half-built object when Build or a factory function gives up, hence the null
  // checks.
  ~Impl() {
    stopping = true;
    if (pipeline != nullptr) {
      // Going to NULL ends the streaming threads before the references below are dropped. The bus
      // handler is removed after that, so errors posted during the shutdown still go through
      // OnBusMessage, where stopping keeps them from the owner.
      gst_element_set_state(pipeline, GST_STATE_NULL);
      GstBus* bus = gst_element_get_bus(pipeline);
      gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
      gst_object_unref(bus);
    }
    if (ice != nullptr) gst_object_unref(ice);
    if (camera != nullptr) gst_object_unref(camera);
    if (microphone != nullptr) gst_object_unref(microphone);
    if (GstElement* branch = voice.load()) gst_object_unref(branch);
    if (webrtc != nullptr) gst_object_unref(webrtc);
    if (pipeline != nullptr) gst_object_unref(pipeline);
  }

  // The ICE agent gathers on the given address and never asks a router for
  // a port mapping (no SSDP multicast leaves the host).
  void ConfigureIce() {
    // g_object_get hands over a reference, which the destructor releases.
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    if (ice == nullptr) return;
    if (!settings.iceAddress.empty()) {
      gboolean added = FALSE;
      g_signal_emit_by_name(ice, "add-local-ip-address", settings.iceAddress.c_str(), &added);
    }
    // Not every ICE implementation has these properties, and GObject warns about reading or
    // setting an unknown one, so both are looked up first.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent") != nullptr) {
      GObject* agent = nullptr;
      g_object_get(ice, "agent", &agent, nullptr);
      if (agent != nullptr) {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp") != nullptr) {
          g_object_set(agent, "upnp", FALSE, nullptr);
        }
        g_object_unref(agent);
      }
    }
  }

  void Watch() {
    GstBus* bus = gst_element_get_bus(pipeline);
    // A sync handler runs on the thread that posts the message, so errors arrive without a GLib
    // main loop.
    gst_bus_set_sync_handler(bus, &Impl::OnBusMessage, this, nullptr);
    gst_object_unref(bus);
    g_signal_connect(webrtc, "on-ice-candidate", G_CALLBACK(&Impl::OnIceCandidate), this);
    g_signal_connect(webrtc, "notify::ice-connection-state", G_CALLBACK(&Impl::OnIceState), this);
  }

  static GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      GstObject* from = GST_MESSAGE_SRC(message);
      const std::string problem = std::string(GST_OBJECT_NAME(from)) + ": " + ErrorText(error);
      // A voice that cannot be played (no sound device) leaves the pictures.
      GstElement* voice = self->voice;
      // A subscriber's voice is a whole branch, so an error comes from an element inside it and
      // needs the ancestor test; a publisher's voice source can itself be the sender.
      if (voice != nullptr &&
          (from == GST_OBJECT(voice) || gst_object_has_as_ancestor(from, GST_OBJECT(voice)))) {
        self->VoiceProblem(problem);
      } else {
        self->Fail(problem);
      }
    }
    // Returning GST_BUS_DROP leaves the message to the handler, which must release it. Nothing
    // reads this bus, so messages passed on would pile up in its queue.
    gst_message_unref(message);
    return GST_BUS_DROP;
  }

  static void OnIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!self->stopping && self->callbacks.onCandidate) {
      self->callbacks.onCandidate(mline, candidate);
    }
  }

  // FAILED is the one state acted on; a passing disconnection is not reported, since ICE may
  // recover from it.
  static void OnIceState(GstElement* webrtc, GParamSpec*, gpointer data) {
    GstWebRTCICEConnectionState state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "ice-connection-state", &state, nullptr);
    if (state == GST_WEBRTC_ICE_CONNECTION_STATE_FAILED) {
      static_cast<Impl*>(data)->Fail("ICE found no path to Janus");
    }
  }

  // webrtcbin makes the offer asynchronously and OnOfferMade takes over the promise. Data is the
  // Impl pointer, passed along unchanged.
  static void OnNegotiationNeeded(GstElement* webrtc, gpointer data) {
    GstPromise* promise = gst_promise_new_with_change_func(&Impl::OnOfferMade, data, nullptr);
    g_signal_emit_by_name(webrtc, "create-offer", nullptr, promise);
  }

  static void OnOfferMade(GstPromise* promise, gpointer data) {
    static_cast<Impl*>(data)->DescriptionMade(promise, "offer");
  }
  static void OnAnswerMade(GstPromise* promise, gpointer data) {
    static_cast<Impl*>(data)->DescriptionMade(promise, "answer");
  }

  // The common end of both negotiations. The word in type does three jobs: it names the field in
  // the promise's reply, completes the failure text, and tells the owner which description it got.
  // An interrupted or expired promise, or a reply without that field, leaves description null and
  // counts as a failure.
  void DescriptionMade(GstPromise* promise, const char* type) {
    GstWebRTCSessionDescription* description = nullptr;
    // Does not block: this runs from the promise's change function, when the result is already
    // there.
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
      const GstStructure* reply = gst_promise_get_reply(promise);
      if (reply != nullptr && gst_structure_has_field(reply, type)) {
        gst_structure_get(reply, type, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
      }
    }
    gst_promise_unref(promise);
    if (description == nullptr) return Fail(std::string("webrtcbin made no ") + type);
    // Handed to webrtcbin before the owner hears of it, so a remote reply cannot overtake the
    // local description.
    g_signal_emit_by_name(webrtc, "set-local-description", description, nullptr);
    gchar* text = gst_sdp_message_as_text(description->sdp);
    // A std::string must not be built from a null pointer, hence the fallback to an empty one.
    const std::string sdp = text != nullptr ? text : "";
    g_free(text);
    gst_webrtc_session_description_free(description);
    if (!stopping && callbacks.onDescription) callbacks.onDescription(type, sdp);
  }

  // Second step of a subscriber's negotiation: SetRemoteDescription starts it, this asks for the
  // answer, and OnAnswerMade passes the result to DescriptionMade.
  static void OnRemoteOfferSet(GstPromise* promise, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    gst_promise_unref(promise);
    if (self->stopping) return;
    GstPromise* answer = gst_promise_new_with_change_func(&Impl::OnAnswerMade, data, nullptr);
    g_signal_emit_by_name(self->webrtc, "create-answer", nullptr, answer);
  }

  // A subscriber's stream: pictures to RGBA for its owner, the voice to the
  // sound output (or dropped, on a device that plays none).
  static void OnPadAdded(GstElement*, GstPad* pad, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // webrtcbin announces its sink pads with the same signal; received media leaves through source
    // pads.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // A new pad may have no caps fixed yet, so what it could carry is asked instead.
    if (caps == nullptr) caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    const gchar* media = gst_structure_get_string(structure, "media");
    const std::string kind = media != nullptr ? media : "";
    gst_caps_unref(caps);
    const bool video = kind == "video";
    // The sink does not wait for the clock and holds one picture, replacing it when a newer one
    // comes, so a slow owner gets fresh pictures instead of a growing delay. AddBranch finds it by
    // the name "pictures".
    constexpr const char* kPictures =
        "rtpvp8depay ! vp8dec ! videoconvert ! video/x-raw,format=RGBA ! "
        "appsink name=pictures sync=false max-buffers=1 drop=true";
    // AddBranch and SetVolume look the volume element up as "voice", so the name has to stay the
    // same in all three places.
    const std::string voice =
        "rtpopusdepay ! opusdec ! audioconvert ! audioresample ! volume name=voice ! ";
    const std::string dropped = voice + "fakesink sync=false";
    const std::string wanted = video                       ? kPictures
                               : self->settings.playVoices ? voice + "autoaudiosink"
                                                           : dropped;
    std::string problem;
    bool added = self->AddBranch(pad, video, wanted, problem);
    if (!added && !video && self->settings.playVoices) {
      // No sound output here: the voice is dropped and the pictures go on.
      self->VoiceProblem(problem);
      added = self->AddBranch(pad, video, dropped, problem);
    }
    // Reached for pictures that cannot be decoded, and for a voice whose dropping branch cannot be
    // made either.
    if (!added) self->Fail("cannot receive the " + kind + ": " + problem);
  }

  // Decodes what pad brings with a branch of description; false, with the
  // problem, when the branch cannot be made, started or linked.
  bool AddBranch(GstPad* pad, bool video, const std::string& description, std::string& problem) {
    GstElement* branch = ParseBin(description, true, problem);
    if (branch == nullptr) return false;
    if (video) {
      GstElement* sink = gst_bin_get_by_name(GST_BIN(branch), "pictures");
      GstAppSinkCallbacks sinkCallbacks{};
      sinkCallbacks.new_sample = &Impl::OnSample;
      // Installed before the branch starts, so the first decoded picture is not missed.
      gst_app_sink_set_callbacks(GST_APP_SINK(sink), &sinkCallbacks, this, nullptr);
      gst_object_unref(sink);
    } else {
      GstElement* level = gst_bin_get_by_name(GST_BIN(branch), "voice");
      g_object_set(level, "volume", volume.load(), nullptr);
      gst_object_unref(level);
    }
    // Pads link only between elements of the same bin, so the branch joins content before the link
    // is tried.
    gst_bin_add(content, branch);
    GstPad* sinkPad = gst_element_get_static_pad(branch, "sink");
    // The branch is brought to the pipeline's state before it is linked; data reaching elements
    // that are not yet active would be refused and could stop the stream.
    const bool linked =
        gst_element_sync_state_with_parent(branch) && gst_pad_link(pad, sinkPad) == GST_PAD_LINK_OK;
    gst_object_unref(sinkPad);
    if (!linked) {
      problem = "the branch does not start";
      // An element has to be in the NULL state before it is removed and freed. After this the pad
      // is unlinked again and OnPadAdded can try another description on it.
      gst_element_set_state(branch, GST_STATE_NULL);
      gst_bin_remove(content, branch);
      return false;
    }
    // Keeps the first voice branch that linked, with a reference of its own so the pointer stays
    // valid for OnBusMessage until the destructor drops it.
    if (!video && voice.load() == nullptr) voice = GST_ELEMENT(gst_object_ref(branch));
    return true;
  }

  // Has its own latch, apart from failed, so a lost voice neither stops the pictures nor hides a
  // later failure of the whole pipeline.
  void VoiceProblem(const std::string& problem) {
    if (!stopping && !voiceFailed.exchange(true) && callbacks.onVoiceProblem) {
      callbacks.onVoiceProblem(problem);
    }
  }

  // Runs on a streaming thread for a decoded picture. It returns OK even when there is nothing to
  // deliver, because an error result would stop the stream.
  static GstFlowReturn OnSample(GstAppSink* sink, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr) return GST_FLOW_OK;
    int width = 0;
    int height = 0;
    const GstStructure* structure = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    gst_structure_get_int(structure, "width", &width);
    gst_structure_get_int(structure, "height", &height);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    // Four bytes a pixel: 240 x 320 gives 307200. RGBA rows need no padding, as width x 4 is
    // already a multiple of four. The cast comes first so that the product is computed in size_t
    // and not in int.
    const std::size_t size = static_cast<std::size_t>(width) * height * 4;
    if (width > 0 && height > 0 && buffer != nullptr &&
        gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      // A buffer shorter than the caps promise is skipped, and bytes beyond the picture are not
      // copied. The vector is filled while the buffer is mapped, so the owner's copy outlives it.
      if (map.size >= size && !self->stopping && self->callbacks.onPicture) {
        self->callbacks.onPicture(width, height,
                                  std::vector<std::uint8_t>(map.data, map.data + size));
      }
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }
};

PeerPipeline::PeerPipeline(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here, where Impl is a complete type, as unique_ptr needs that to delete it.
PeerPipeline::~PeerPipeline() = default;

namespace {

// Does what both kinds share and leaves the pipeline unstarted, so that the caller can still
// connect signals without missing one. On null the partly built Impl has already released what it
// held.
std::unique_ptr<PeerPipeline::Impl> Build(const std::string& description,
                                          const PeerSettings& settings, PeerCallbacks callbacks,
                                          std::string& error) {
  if (!StartGStreamer(error)) return nullptr;
  auto impl = std::make_unique<PeerPipeline::Impl>();
  impl->settings = settings;
  impl->callbacks = std::move(callbacks);
  // A pipeline of its own, so that it has a bus and a clock, whatever the
  // description holds.
  impl->pipeline = gst_pipeline_new(nullptr);
  // A new pipeline has a floating reference; sinking it gives Impl the one its destructor drops.
  gst_object_ref_sink(impl->pipeline);
  GstElement* content = ParseBin(description, false, error);
  if (content == nullptr) return nullptr;
  gst_bin_add(GST_BIN(impl->pipeline), content);
  impl->content = GST_BIN(content);
  // The lookup also searches inside nested bins and returns a new reference, which is why Impl
  // releases it separately from the pipeline.
  impl->webrtc = gst_bin_get_by_name(GST_BIN(impl->pipeline), "webrtc");
  if (impl->webrtc == nullptr) {
    error = "no webrtcbin (gstreamer1.0-plugins-bad and gstreamer1.0-nice)";
    return nullptr;
  }
  impl->ConfigureIce();
  impl->Watch();
  return impl;
}

}  // namespace

// The names in the description are looked up again below and in Build, and the payload numbers
// must agree between each payloader and the caps behind it. The encoder wants bits per second, so
// 300 kbps becomes 300000. Key frames are at most 30 frames apart, which is 2 s at 15 frames a
// second and bounds how long a decoder that lost its reference waits.
std::unique_ptr<PeerPipeline> PeerPipeline::Publisher(const PeerSettings& settings,
                                                      PeerCallbacks callbacks, std::string& error) {
  // Frames come when the app paints them: the queue keeps the newest two and
  // the encoder drops frames rather than pass the bitrate.
  const std::string description =
      "webrtcbin name=webrtc bundle-policy=max-bundle "
      "appsrc name=camera is-live=true do-timestamp=true format=time ! "
      "queue max-size-buffers=2 leaky=downstream ! videoconvert ! "
      "vp8enc deadline=1 cpu-used=8 end-usage=cbr target-bitrate=" +
      std::to_string(settings.bitrateKbps * 1000) +
      " dropframe-threshold=30 keyframe-max-dist=30 error-resilient=partitions ! "
      "rtpvp8pay pt=96 ! application/x-rtp,media=video,encoding-name=VP8,payload=96 ! webrtc. " +
      settings.voiceSource + " name=voicesource ! audioconvert ! audioresample ! "
      "volume name=microphone ! opusenc bitrate=32000 ! rtpopuspay pt=111 ! "
      "application/x-rtp,media=audio,encoding-name=OPUS,payload=111 ! webrtc.";
  auto impl = Build(description, settings, std::move(callbacks), error);
  if (!impl) return nullptr;
  impl->publisher = true;
  impl->camera = gst_bin_get_by_name(GST_BIN(impl->pipeline), "camera");
  impl->microphone = gst_bin_get_by_name(GST_BIN(impl->pipeline), "microphone");
  // A microphone that fails leaves the pictures, as a received voice does.
  impl->voice = gst_bin_get_by_name(GST_BIN(impl->pipeline), "voicesource");
  // Pushed buffers are bare bytes, so the caps on the source are what gives them a size and
  // format. They are fixed here, and PushPicture turns away frames of another size.
  GstCaps* caps = gst_caps_new_simple(
      "video/x-raw", "format", G_TYPE_STRING, "RGBA", "width", G_TYPE_INT, settings.width, "height",
      G_TYPE_INT, settings.height, "framerate", GST_TYPE_FRACTION, settings.frameRate, 1, nullptr);
  g_object_set(impl->camera, "caps", caps, nullptr);
  gst_caps_unref(caps);
  // Only sending: Janus sends a publisher nothing.
  GArray* transceivers = nullptr;
  // The transceivers exist already, because parsing linked both streams to webrtcbin. Their
  // direction is set before the start so that the first offer carries it.
  g_signal_emit_by_name(impl->webrtc, "get-transceivers", &transceivers);
  if (transceivers != nullptr) {
    for (guint i = 0; i < transceivers->len; ++i) {
      GstWebRTCRTPTransceiver* transceiver =
          g_array_index(transceivers, GstWebRTCRTPTransceiver*, i);
      g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY,
                   nullptr);
    }
    g_array_unref(transceivers);
  }
  // Connected before PLAYING, since starting is what sets off the negotiation.
  g_signal_connect(impl->webrtc, "on-negotiation-needed",
                   G_CALLBACK(&PeerPipeline::Impl::OnNegotiationNeeded), impl.get());
  if (gst_element_set_state(impl->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    error = "the sending pipeline does not start";
    return nullptr;
  }
  // Moving the pointer leaves Impl at its address, so the signals connected above stay valid.
  return std::unique_ptr<PeerPipeline>(new PeerPipeline(std::move(impl)));
}

std::unique_ptr<PeerPipeline> PeerPipeline::Subscriber(const PeerSettings& settings,
                                                       PeerCallbacks callbacks,
                                                       std::string& error) {
  // The decoders are made when their streams appear; check for them now so
  // that a missing one is told before anything is negotiated.
  for (const char* needed :
       {"rtpvp8depay", "vp8dec", "videoconvert", "appsink", "rtpopusdepay", "opusdec"}) {
    // Factories can be looked up only after GStreamer has started; repeated calls in the loop just
    // return the stored outcome.
    if (!StartGStreamer(error)) return nullptr;
    GstElementFactory* factory = gst_element_factory_find(needed);
    if (factory == nullptr) {
      error = std::string("no GStreamer element ") + needed;
      return nullptr;
    }
    gst_object_unref(factory);
  }
  // Starts with webrtcbin alone. Without media of its own it makes no offer; OnPadAdded adds the
  // decoders once the remote offer has brought streams.
  auto impl = Build("webrtcbin name=webrtc bundle-policy=max-bundle", settings,
                    std::move(callbacks), error);
  if (!impl) return nullptr;
  g_signal_connect(impl->webrtc, "pad-added", G_CALLBACK(&PeerPipeline::Impl::OnPadAdded),
                   impl.get());
  if (gst_element_set_state(impl->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    error = "the receiving pipeline does not start";
    return nullptr;
  }
  return std::unique_ptr<PeerPipeline>(new PeerPipeline(std::move(impl)));
}

// True means that the text parsed and was passed on, not that webrtcbin accepted it. Any type
// other than "offer" is taken as an answer.
bool PeerPipeline::SetRemoteDescription(const std::string& type, const std::string& sdp) {
  GstSDPMessage* message = nullptr;
  if (gst_sdp_message_new_from_text(sdp.c_str(), &message) != GST_SDP_OK) return false;
  const bool offer = type == "offer";
  // The description takes over message, so freeing the description below releases both.
  GstWebRTCSessionDescription* description = gst_webrtc_session_description_new(
      offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
  // The answer is made once the offer is in place.
  GstPromise* promise =
      offer ? gst_promise_new_with_change_func(&Impl::OnRemoteOfferSet, impl_.get(), nullptr)
            : nullptr;
  g_signal_emit_by_name(impl_->webrtc, "set-remote-description", description, promise);
  gst_webrtc_session_description_free(description);
  return true;
}

void PeerPipeline::AddRemoteCandidate(unsigned mline, const std::string& candidate) {
  g_signal_emit_by_name(impl_->webrtc, "add-ice-candidate", mline, candidate.c_str());
}

// Refuses a picture on a subscriber, which has no camera, and also an empty frame, a size other
// than the one in the settings, and anything after a failure.
bool PeerPipeline::PushPicture(const video_protocol::Frame& frame) {
  if (impl_->camera == nullptr || !frame || frame.width != impl_->settings.width ||
      frame.height != impl_->settings.height || impl_->failed) {
    return false;
  }
  const auto& pixels = *frame.rgba;
  // The pixels are copied, so the frame may go away while the buffer is still queued. The push
  // takes the buffer over whatever it returns, so there is nothing to release here.
  GstBuffer* buffer = gst_buffer_new_memdup(pixels.data(), pixels.size());
  return gst_app_src_push_buffer(GST_APP_SRC(impl_->camera), buffer) == GST_FLOW_OK;
}

void PeerPipeline::SetVolume(double volume) {
  impl_->volume = volume;
  // A publisher's pipeline has no element called "voice", so there the call just stores the
  // number.
  GstElement* level =
      impl_->content != nullptr ? gst_bin_get_by_name(impl_->content, "voice") : nullptr;
  if (level == nullptr) return;  // the voice has not come yet: it starts at this volume
  g_object_set(level, "volume", volume, nullptr);
  gst_object_unref(level);
}

void PeerPipeline::SetMicrophone(bool on) {
  // Muting keeps silent samples flowing to the encoder, so the audio stream goes on and needs no
  // new negotiation. A subscriber has no such element and ignores the call.
  if (impl_->microphone != nullptr)
    g_object_set(impl_->microphone, "mute", on ? FALSE : TRUE, nullptr);
}

}  // namespace vesk::webrtc
