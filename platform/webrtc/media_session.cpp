/*
 * Publishes one participant's camera and voice to a Janus VideoRoom and receives the other
 * publishers' pictures and voices. The link's answers drive a chain: session, publisher handle,
 * room, join, then the publishing pipeline and a subscription for each uid the room lists. Each
 * subscription has a Janus handle and pipeline of its own, and messages find them by that handle.
 * Callers, the link's thread and the pipelines' threads meet in Impl, whose mutex_ guards what
 * they share. The first serious problem is kept for Problem to report.
 */
#include "platform/webrtc/media_session.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/webrtc/capture_devices.h"
#include "platform/webrtc/janus_link.h"
#include "platform/webrtc/peer_pipeline.h"

namespace vesk::webrtc {

namespace {

using Json = JanusLink::Json;
using Clock = std::chrono::steady_clock;
using video_protocol::Frame;
using video_protocol::Uid;

// A publisher id as this system names them: a uid in decimal. Anyone may
// publish in a room, so anything else is ignored.
std::optional<Uid> UidOf(const Json& id) {
  if (!id.is_string()) return std::nullopt;
  const std::string& text = id.get_ref<const std::string&>();
  Uid uid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
  // The whole text must be the number in its one usual spelling: "42" gives 42, while "", "0",
  // "042", "+42" and "42x" give nothing. Refusing leading zeros keeps two different ids from
  // naming the same uid.
  if (error != std::errc() || end != text.data() + text.size() || uid == 0 || text[0] == '0') {
    return std::nullopt;
  }
  return uid;
}

// The pointer goes into message and is good only as long as message lives.
const Json* PluginData(const Json& message) {
  const auto plugin = message.find("plugindata");
  if (plugin == message.end() || !plugin->is_object()) return nullptr;
  const auto data = plugin->find("data");
  return data != plugin->end() && data->is_object() ? &*data : nullptr;
}

// The description a message carries, as {type, sdp}.
std::optional<std::pair<std::string, std::string>> JsepOf(const Json& message) {
  const auto jsep = message.find("jsep");
  if (jsep == message.end() || !jsep->is_object()) return std::nullopt;
  const auto type = jsep->find("type");
  const auto sdp = jsep->find("sdp");
  if (type == jsep->end() || sdp == jsep->end() || !type->is_string() || !sdp->is_string()) {
    return std::nullopt;
  }
  return std::pair{type->get<std::string>(), sdp->get<std::string>()};
}

// The id of a new session or handle, which Janus puts in data.id of its answer; 0 when it is
// missing.
std::uint64_t IdOf(const Json& answer) {
  const auto data = answer.find("data");
  if (data == answer.end() || !data->is_object()) return 0;
  return NumberOf(*data, "id");
}

}  // namespace

class MediaSession::Impl {
 public:
  Impl(MediaSettings settings, std::string channel, Uid uid)
      : settings_(std::move(settings)), channel_(std::move(channel)), uid_(uid) {
    // Filled in before the link exists, because the link starts its thread in its constructor and
    // the handlers there read peer_.
    peer_.iceAddress = settings_.iceAddress;
    peer_.frameRate = settings_.frameRate;
    peer_.bitrateKbps = settings_.bitrateKbps;
    peer_.playVoices = settings_.playVoices;
    // GStreamer starts with the first pipeline, once Janus has answered.
    link_ = std::make_unique<JanusLink>(
        JanusLink::Settings{settings_.janusUrl}, [this] { Opened(); },
        [this](const Json& event) { Event(event); },
        [this](const std::string& reason) { Fail("Janus: " + reason); });
  }

  ~Impl() {
    // The link's thread first, so that nothing starts a pipeline any more;
    // the pipelines' threads may still send through the closed link.
    if (link_) link_->Close();
    // Moved out under the lock but destroyed without it: the pipelines' callbacks, Received and
    // Fail among them, take mutex_ and could not finish while it is held.
    std::map<std::uint64_t, Subscription> subscriptions;
    std::unique_ptr<PeerPipeline> publisher;
    {
      std::lock_guard lock(mutex_);
      subscriptions = std::move(subscriptions_);
      publisher = std::move(publisher_);
    }
    subscriptions.clear();
    publisher.reset();
  }

  // Once per period of real time: a headless device's clock may run faster.
  bool WantsPicture() {
    const auto now = Clock::now();
    // At 15 pictures a second the period is 66666 microseconds. The max keeps a rate of 0 from
    // dividing by zero.
    const auto period = std::chrono::microseconds(1'000'000 / std::max(1, settings_.frameRate));
    std::lock_guard lock(mutex_);
    // A little early is on time (pictures are painted on the device's
    // clock); late ones do not make up for themselves in a burst.
    if (nextPicture_ && now + std::chrono::milliseconds(6) < *nextPicture_) return false;
    // Counting on from the planned time keeps the average rate. If a picture is due at 66.7 ms, a
    // call at 61 ms passes (61 + 6 > 66.7) and the next is due at 133.3. Were the call to come at
    // 300 ms, 133.3 would be past already, so the next is due at 366.7. A true answer uses up the
    // slot, whether or not a picture follows.
    nextPicture_ =
        nextPicture_ && *nextPicture_ + period > now ? *nextPicture_ + period : now + period;
    return true;
  }

  void Publish(const Frame& frame) {
    std::lock_guard lock(mutex_);
    // Pictures are dropped until Janus has accepted the camera, and do not count as published.
    if (!publisher_ || !publishing_) return;
    if (publisher_->PushPicture(frame)) {
      ++counters_.published;
    }
  }

  Frame LatestFrame(Uid uid) const {
    std::lock_guard lock(mutex_);
    const auto found = frames_.find(uid);
    // An unknown uid gives a default Frame. The pixels are shared and constant, so a returned
    // frame stays intact when a newer one replaces it in the map.
    return found != frames_.end() ? found->second : Frame{};
  }

  void SetMicrophone(bool on) {
    std::lock_guard lock(mutex_);
    // Remembered as well, since the publisher may not exist yet; StartPublishing applies it then.
    microphone_ = on;
    if (publisher_) publisher_->SetMicrophone(on);
  }

  void SetPlaybackVolume(int volume) {
    std::lock_guard lock(mutex_);
    // 35 becomes 0.35 and 150 becomes 1.0. Subscriptions without a pipeline get the value in
    // Offered.
    volume_ = std::clamp(volume, 0, 100) / 100.0;
    for (auto& [handle, subscription] : subscriptions_) {
      if (subscription.pipeline) subscription.pipeline->SetVolume(volume_);
    }
  }

  std::string Problem() {
    std::string late;
    {
      std::lock_guard lock(mutex_);
      // ICE that finds no path often never says it failed: the camera's
      // stream not up in time is the sign.
      if (!problem_.empty() || !publishing_ || mediaUp_ || !answeredAt_ ||
          Clock::now() - *answeredAt_ < kMediaUpWithin) {
        return problem_;
      }
      late = "ICE found no path to Janus within " +
             std::to_string(std::chrono::seconds(kMediaUpWithin).count()) + " s";
    }
    // Called after the lock is released, as Fail takes the same mutex, which is not recursive.
    Fail(late);
    return late;
  }

  Counters Count() const {
    std::lock_guard lock(mutex_);
    return counters_;
  }

 private:
  // The pipeline is null from the attach until Janus's first offer.
  struct Subscription {
    Uid uid = 0;
    std::unique_ptr<PeerPipeline> pipeline;
  };

  void Log(const std::string& text, bool problem = false) const {
    if (settings_.log) settings_.log(problem, "media: " + text);
  }

  // Keeps the first problem and logs only that one. It locks mutex_, so code that already holds it
  // writes problem_ itself. When the link breaks, waiting requests are answered before onEnd, so
  // the problem kept names the step that was interrupted.
  void Fail(const std::string& problem) {
    {
      std::lock_guard lock(mutex_);
      if (!problem_.empty()) return;
      problem_ = problem;
    }
    Log("no video: " + problem, true);
  }

  // Everything below runs on the link's thread, but for the pipelines'
  // callbacks, which only send.

  void Opened() {
    link_->Request({{"janus", "create"}}, [this](const Json& answer) {
      if (const std::string error = JanusError(answer); !error.empty()) {
        return Fail("Janus made no session: " + error);
      }
      session_ = IdOf(answer);
      // Starts as soon as the session is known, so that it lasts however long the next steps take.
      link_->KeepAlive(session_);
      Attach([this](std::uint64_t handle) {
        publisherHandle_ = handle;
        CreateRoom();
      });
    });
  }

  // Makes a new handle on the VideoRoom plugin and passes its id to then. On a refusal then is not
  // called, and the chain ends with the problem recorded.
  void Attach(std::function<void(std::uint64_t handle)> then) {
    link_->Request({{"janus", "attach"},
                    {"session_id", session_.load()},
                    {"plugin", "janus.plugin.videoroom"}},
                   [this, then = std::move(then)](const Json& answer) {
                     if (const std::string error = JanusError(answer); !error.empty()) {
                       return Fail("Janus has no VideoRoom: " + error);
                     }
                     then(IdOf(answer));
                   });
  }

  // Sends a request to the plugin on handle, with a session description when there is one. The
  // link skips the "ack", so then gets the plugin's own event or an error.
  void Message(std::uint64_t handle, Json body, std::function<void(const Json&)> then,
               std::optional<std::pair<std::string, std::string>> jsep = std::nullopt) {
    Json message{{"janus", "message"},
                 {"session_id", session_.load()},
                 {"handle_id", handle},
                 {"body", std::move(body)}};
    if (jsep) message["jsep"] = {{"type", jsep->first}, {"sdp", jsep->second}};
    link_->Request(std::move(message), std::move(then));
  }

  // The channel's room, unless another participant made it first.
  void CreateRoom() {
    constexpr int kRoomExists = 427;
    Message(publisherHandle_,
            {{"request", "create"},
             {"room", channel_},
             {"publishers", 8},
             {"videocodec", "vp8"},
             {"audiocodec", "opus"},
             {"notify_joining", true},
             {"permanent", false},
             {"bitrate", settings_.bitrateKbps * 1000}},
            [this](const Json& answer) {
              const Json* data = PluginData(answer);
              // The one refusal that does not stop the chain: error 427 means the room is there to
              // be joined. An answer made up for a broken link has no plugin data, so it counts as
              // a failure.
              const bool exists = data != nullptr && NumberOf(*data, "error_code") == kRoomExists;
              if (const std::string error = JanusError(answer); !error.empty() && !exists) {
                return Fail("Janus made no room " + channel_ + ": " + error);
              }
              JoinAsPublisher();
            });
  }

  void JoinAsPublisher() {
    // The uid in decimal, the form UidOf accepts on the other participants' side.
    const std::string id = std::to_string(uid_);
    Message(publisherHandle_,
            {{"request", "join"},
             {"ptype", "publisher"},
             {"room", channel_},
             {"id", id},
             {"display", id}},
            [this](const Json& answer) {
              if (const std::string error = JanusError(answer); !error.empty()) {
                return Fail("Janus refused the join: " + error);
              }
              StartPublishing();
              // The join's answer lists those already publishing; later ones come through Event.
              // This runs even if the own camera could not be started, so the others can still be
              // seen.
              if (const Json* data = PluginData(answer)) SubscribeAll(*data);
            });
  }

  void StartPublishing() {
    const std::uint64_t handle = publisherHandle_;
    // Asked here, on the link's thread, as the sound system may take a moment.
    if (settings_.microphone) {
      peer_.voiceSource = VoiceSource();
      Log(peer_.voiceSource == kSilentVoice ? "no microphone: the voice is silence"
                                            : "the voice from the microphone");
    }
    std::string error;
    auto pipeline = PeerPipeline::Publisher(peer_, Callbacks(handle, true), error);
    // A microphone that the monitor saw may still fail in a pipeline. One more try with silence
    // saves the picture; when silence was the source already, a second try would change nothing.
    if (!pipeline && peer_.voiceSource != kSilentVoice) {
      Log("no sending with the microphone (" + error + "): silence instead", true);
      peer_.voiceSource = kSilentVoice;
      pipeline = PeerPipeline::Publisher(peer_, Callbacks(handle, true), error);
    }
    if (!pipeline) return Fail("cannot send video: " + error);
    std::lock_guard lock(mutex_);
    // Applies a switch made before there was a pipeline.
    pipeline->SetMicrophone(microphone_);
    publisher_ = std::move(pipeline);
  }

  // Ties a pipeline to its Janus handle. The handle is captured by value because the callbacks run
  // on other threads, while publisherHandle_ is a plain field of the link's thread; session_ is
  // atomic for the same reason.
  PeerCallbacks Callbacks(std::uint64_t handle, bool publisher) {
    PeerCallbacks callbacks;
    callbacks.onCandidate = [this, handle](unsigned mline, const std::string& candidate) {
      // Sent without an answer handler, as nothing depends on the reply.
      link_->Send({{"janus", "trickle"},
                   {"session_id", session_.load()},
                   {"handle_id", handle},
                   {"candidate", {{"candidate", candidate}, {"sdpMLineIndex", mline}}}});
    };
    callbacks.onFailure = [this](const std::string& problem) { Fail(problem); };
    if (publisher) {
      callbacks.onVoiceProblem = [this](const std::string& problem) {
        Log("the microphone failed: " + problem + "; no voice is sent", true);
      };
      // The publisher's description travels with the publish request, and Janus's own description
      // comes back in the answer, which Published hands to the pipeline.
      callbacks.onDescription = [this, handle](const std::string& type, const std::string& sdp) {
        Message(
            handle,
            {{"request", "publish"},
             {"audio", true},
             {"video", true},
             {"bitrate", settings_.bitrateKbps * 1000}},
            [this](const Json& answer) { Published(answer); }, std::pair{type, sdp});
      };
    } else {
      // Here Janus made the offer, so the pipeline's description is the reply to it and goes out
      // with "start".
      callbacks.onDescription = [this, handle](const std::string& type, const std::string& sdp) {
        Message(
            handle, {{"request", "start"}, {"room", channel_}},
            [this](const Json& answer) {
              // Logged but not kept as the session's problem: one missing stream leaves the others
              // and the camera running.
              if (const std::string error = JanusError(answer); !error.empty()) {
                Log("a subscription did not start: " + error);
              }
            },
            std::pair{type, sdp});
      };
      callbacks.onVoiceProblem = [this](const std::string& problem) {
        Log("the voices cannot be played: " + problem, true);
      };
      callbacks.onPicture = [this, handle](int width, int height, std::vector<std::uint8_t> rgba) {
        Received(handle, width, height, std::move(rgba));
      };
    }
    return callbacks;
  }

  void Published(const Json& answer) {
    if (const std::string error = JanusError(answer); !error.empty()) {
      return Fail("Janus refused the camera: " + error);
    }
    const auto jsep = JsepOf(answer);
    std::lock_guard lock(mutex_);
    if (!jsep || !publisher_ || !publisher_->SetRemoteDescription(jsep->first, jsep->second)) {
      // Written directly, as Fail would lock mutex_ a second time. An earlier problem is kept.
      problem_ = problem_.empty() ? "Janus answered the camera with no description" : problem_;
      return;
    }
    // From here on Publish lets pictures through, and the ten seconds that Problem allows for the
    // stream begin.
    publishing_ = true;
    answeredAt_ = Clock::now();
  }

  void SubscribeAll(const Json& data) {
    const auto publishers = data.find("publishers");
    // Events on the publisher's handle that carry no such list, a leave for example, end here.
    if (publishers == data.end() || !publishers->is_array()) return;
    for (const Json& publisher : *publishers) {
      if (!publisher.is_object() || !publisher.contains("id")) continue;
      const std::optional<Uid> uid = UidOf(publisher["id"]);
      if (!uid) {
        Log("a publisher that is no uid is not shown");
        continue;
      }
      // The room may list this participant too, which needs no subscription to itself.
      if (*uid != uid_) Subscribe(*uid);
    }
  }

  void Subscribe(Uid uid) {
    // Read without the lock, since entries are added on this same thread; adding one below takes
    // it, as other threads look into the map.
    for (const auto& [handle, subscription] : subscriptions_) {
      if (subscription.uid == uid) return;  // a publisher that came back renegotiates itself
    }
    Attach([this, uid](std::uint64_t handle) {
      {
        std::lock_guard lock(mutex_);
        // Entered before the join is sent, because Offered ignores a handle that is not in the
        // map, and Received needs the uid to file pictures under.
        subscriptions_[handle].uid = uid;
      }
      Message(handle,
              {{"request", "join"},
               {"ptype", "subscriber"},
               {"room", channel_},
               {"streams", Json::array({{{"feed", std::to_string(uid)}}})}},
              [this, handle, uid](const Json& answer) {
                if (const std::string error = JanusError(answer); !error.empty()) {
                  Log("no subscription to " + std::to_string(uid) + ": " + error);
                  return;
                }
                Offered(handle, answer);
              });
    });
  }

  // Janus offers a subscriber its streams, at the start and when they change.
  void Offered(std::uint64_t handle, const Json& message) {
    const auto jsep = JsepOf(message);
    // Messages without an offer are passed over, so Event can hand on whatever arrives on a
    // subscriber's handle.
    if (!jsep || jsep->first != "offer") return;
    std::lock_guard lock(mutex_);
    const auto found = subscriptions_.find(handle);
    if (found == subscriptions_.end()) return;
    // The first offer creates the pipeline; later ones, sent when the streams change, go to the
    // same pipeline as a new remote description.
    if (!found->second.pipeline) {
      std::string error;
      found->second.pipeline = PeerPipeline::Subscriber(peer_, Callbacks(handle, false), error);
      if (found->second.pipeline) found->second.pipeline->SetVolume(volume_);
      if (!found->second.pipeline) {
        // Set here rather than through Fail, which would wait for the mutex held by this method.
        if (problem_.empty()) problem_ = "cannot receive video: " + error;
        Log("no video: cannot receive video: " + error, true);
        return;
      }
    }
    if (!found->second.pipeline->SetRemoteDescription(jsep->first, jsep->second)) {
      Log("Janus offered a description that does not read");
    }
  }

  void Received(std::uint64_t handle, int width, int height, std::vector<std::uint8_t> rgba) {
    std::lock_guard lock(mutex_);
    const auto found = subscriptions_.find(handle);
    if (found == subscriptions_.end()) return;
    // Runs on a pipeline's thread. One serial counter serves all publishers: pictures from 7, 9
    // and 7 get 1, 2 and 3, so a changed serial for a uid means a new picture.
    frames_[found->second.uid] =
        Frame{width, height, std::make_shared<const std::vector<std::uint8_t>>(std::move(rgba)),
              ++lastSerial_};
    ++counters_.received;
  }

  // Gets the messages that answer no waiting request. The sender is the handle concerned, which
  // tells the camera's own messages from those of the subscriptions.
  void Event(const Json& message) {
    const std::string kind = TextOf(message, "janus");
    const std::uint64_t sender = NumberOf(message, "sender");
    if (kind == "timeout") return Fail("Janus ended the session");
    if (kind == "trickle") return Trickled(sender, message);
    if (kind == "webrtcup" && sender == publisherHandle_) {
      std::lock_guard lock(mutex_);
      // Stops the time limit in Problem. Only the camera's stream counts for it, not a
      // subscription's.
      mediaUp_ = true;
      return;
    }
    if (kind == "hangup") {
      Log("Janus hung up a stream: " + TextOf(message, "reason"));
      return;
    }
    if (kind != "event") return;
    if (sender == publisherHandle_) {
      if (const Json* data = PluginData(message)) {
        SubscribeAll(*data);
        if (data->contains("unpublished") || data->contains("leaving")) {
          // Its tile keeps the last picture until vesk-server says it left.
          Log("a publisher left Janus");
        }
      }
      return;
    }
    // An offer Janus sends unasked on a subscriber's handle, when a publisher's streams have
    // changed.
    Offered(sender, message);
  }

  void Trickled(std::uint64_t sender, const Json& message) {
    const auto candidate = message.find("candidate");
    if (candidate == message.end() || !candidate->is_object()) return;
    const auto text = candidate->find("candidate");
    const auto mline = candidate->find("sdpMLineIndex");
    if (text == candidate->end() || !text->is_string() || mline == candidate->end() ||
        !mline->is_number_unsigned()) {
      return;  // the end of the candidates, or nothing usable
    }
    std::lock_guard lock(mutex_);
    // Picks the pipeline by handle: the camera's, or that of the subscription found below.
    PeerPipeline* pipeline = sender == publisherHandle_ ? publisher_.get() : nullptr;
    if (const auto found = subscriptions_.find(sender); found != subscriptions_.end()) {
      pipeline = found->second.pipeline.get();
    }
    if (pipeline != nullptr)
      pipeline->AddRemoteCandidate(mline->get<unsigned>(), text->get<std::string>());
  }

  const MediaSettings settings_;
  const std::string channel_;
  const Uid uid_;
  // Changed in the constructor and in StartPublishing, which may replace the voice source; both
  // publisher and subscriber pipelines are made from it.
  PeerSettings peer_;
  std::unique_ptr<JanusLink> link_;
  // Set on the link's thread and read by the pipelines' callbacks after.
  std::atomic<std::uint64_t> session_{0};
  std::uint64_t publisherHandle_ = 0;

  // Guards the fields from here down, which callers, the link's thread and the pipelines' threads
  // share.
  mutable std::mutex mutex_;
  std::string problem_;
  std::unique_ptr<PeerPipeline> publisher_;
  bool publishing_ = false;
  // When Janus answered the camera, and whether its stream came up.
  std::optional<Clock::time_point> answeredAt_;
  bool mediaUp_ = false;
  static constexpr std::chrono::seconds kMediaUpWithin{10};
  bool microphone_ = true;
  // From 0.0 to 1.0; given to each new subscriber pipeline.
  double volume_ = 1.0;
  std::optional<Clock::time_point> nextPicture_;
  std::map<std::uint64_t, Subscription> subscriptions_;
  // Entries outlive a publisher's leaving, so LatestFrame goes on returning the last picture.
  std::map<Uid, Frame> frames_;
  std::uint64_t lastSerial_ = 0;
  Counters counters_;
};

MediaSession::MediaSession(MediaSettings settings, std::string channel, Uid uid)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(channel), uid)) {}
// Defined here, where Impl is a complete type, as the unique_ptr needs it to delete one.
MediaSession::~MediaSession() = default;

void MediaSession::Publish(const Frame& frame) {
  impl_->Publish(frame);
}
bool MediaSession::WantsPicture() {
  return impl_->WantsPicture();
}
Frame MediaSession::LatestFrame(Uid uid) const {
  return impl_->LatestFrame(uid);
}
void MediaSession::SetPlaybackVolume(int volume) {
  impl_->SetPlaybackVolume(volume);
}
void MediaSession::SetMicrophone(bool on) {
  impl_->SetMicrophone(on);
}
std::string MediaSession::Problem() const {
  // Const for the caller, though Impl may record the late ICE problem during the call: a
  // unique_ptr does not pass its constness on.
  return impl_->Problem();
}
MediaSession::Counters MediaSession::Count() const {
  return impl_->Count();
}

}  // namespace vesk::webrtc
