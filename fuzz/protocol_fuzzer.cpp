// What a client may send a vesk-server, one message a line: the frame
// reader's verdict on each, and a connection's conversation carrying them
// out against a service of its own. Whatever comes, every message the
// server sends is a JSON object, answers come in the order of the requests
// they answer, and nothing goes out after the close.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/executor.h"
#include "fuzz/fuzz_check.h"
#include "server/attempt_throttle.h"
#include "server/conversation.h"
#include "server/json_depth.h"
#include "server/metrics.h"
#include "server/outbox.h"
#include "server/request_reader.h"
#include "server/session_registry.h"
#include "server/video_relay.h"
#include "services/backend/service.h"
#include "services/video/service.h"
#include "tests/support/open_rules.h"

namespace vesk::server {
namespace {

using fuzz::Check;

// Small limits, so that short inputs reach them.
ProtocolLimits FuzzLimits() {
  ProtocolLimits limits;
  limits.jsonDepth = 8;
  limits.sendQueueBytes = 16 * 1024;
  limits.waitingRequests = 8;
  limits.answersKept = 4;
  limits.attemptsPerMinute = 2;
  return limits;
}

// The connection's strand and the account workers at once: what is posted
// runs when the fuzzer drains it, on its thread.
class Queue final : public Executor {
 public:
  void Post(std::function<void()> action) override {
    std::lock_guard lock(mutex_);
    actions_.push_back(std::move(action));
  }
  bool RunOne() {
    std::function<void()> action;
    {
      std::lock_guard lock(mutex_);
      if (actions_.empty()) return false;
      action = std::move(actions_.front());
      actions_.pop_front();
    }
    action();
    return true;
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> actions_;
};

services::backend::ServiceSettings ServiceSettings() {
  services::backend::ServiceSettings settings;
  settings.rules = std::make_shared<testing::OpenRules>();
  settings.minimumPasswordHashCost = true;
  settings.persistDelay = std::chrono::milliseconds(0);
  settings.log = [](std::string_view) {};
  return settings;
}

// The depth nlohmann sees in a value.
std::size_t Depth(const Json& value) {
  std::size_t deepest = 0;
  if (value.is_structured()) {
    for (const Json& child : value) deepest = std::max(deepest, Depth(child));
    return deepest + 1;
  }
  return 0;
}

void CheckFrameReader(std::string_view text, const ProtocolLimits& limits) {
  const std::variant<Json, CloseVerdict> read = ReadMessage(text, limits);
  const Json parsed = Json::parse(text, nullptr, false);
  if (const auto* verdict = std::get_if<CloseVerdict>(&read)) {
    Check(verdict->code == kClosePolicy && !verdict->reason.empty(), "a refusal says why");
    Check(verdict->reason.size() <= 123, "a close reason fits a close frame");
    if (!NestedDeeperThan(text, limits.jsonDepth)) {
      Check(parsed.is_discarded() || !parsed.is_object(), "refused only when not an object");
    }
    return;
  }
  Check(std::get<Json>(read).is_object(), "a message is an object");
  Check(Depth(parsed) <= limits.jsonDepth, "no message deeper than the cap");
}

// One connection's world: a service, the video channels and the server's
// shared parts, all for this input alone.
struct World {
  services::backend::Service backend{ServiceSettings()};
  services::video::Service channels;
  VideoRelay relay{channels, std::chrono::milliseconds(0)};
  SessionRegistry sessions{SessionRegistry::Options{std::chrono::hours(24), 2, 4, nullptr,
                                                    [this](const RemoteSession& session) {
                                                      backend.EndSession(session.backend.token);
                                                      relay.Quit(session.id);
                                                    }}};
  AttemptThrottle signIns{2};
  AttemptThrottle resets{2};
  Metrics metrics;
  std::shared_ptr<Queue> queue = std::make_shared<Queue>();
  ConversationContext context{backend, sessions,     relay,
                              signIns, resets,       metrics,
                              *queue,  FuzzLimits(), std::chrono::milliseconds(5000)};
};

// What the server sent, checked as it is taken.
struct Wire {
  std::vector<std::uint64_t> answered;
  bool closed = false;

  void Take(Outbox& outbox) {
    Outbox::Taken taken = outbox.Take();
    for (const std::string& text : taken.texts) {
      Check(!closed, "nothing after the close");
      const Json message = Json::parse(text, nullptr, false);
      Check(message.is_object(), "every message is a JSON object");
      if (message.contains("id") && message.contains("ok")) {
        answered.push_back(message["id"].get<std::uint64_t>());
      }
      outbox.Written(text.size());
    }
    if (taken.close) closed = true;
  }
};

void Converse(const std::vector<std::string_view>& frames) {
  World world;
  const ProtocolLimits limits = FuzzLimits();
  auto outbox = std::make_shared<Outbox>(limits.sendQueueBytes, [] {});
  auto conversation = std::make_shared<Conversation>(world.context, world.queue, outbox, "fuzz");
  Wire wire;
  // The requests the conversation took, in order, as the reader sees them.
  std::vector<std::uint64_t> requested;
  bool welcomed = false;
  bool refused = false;
  auto settle = [&] {
    // Writes wait for the persister; a flush has ended their waits.
    do {
      while (world.queue->RunOne()) {
      }
      world.backend.Flush();
      world.relay.Tick();
    } while (world.queue->RunOne());
    wire.Take(*outbox);
  };
  for (std::string_view frame : frames) {
    CheckFrameReader(frame, limits);
    if (!refused && !wire.closed) {
      const std::variant<Json, CloseVerdict> read = ReadMessage(frame, limits);
      if (std::holds_alternative<CloseVerdict>(read)) {
        refused = true;
      } else if (!welcomed) {
        welcomed = !HelloProblem(std::get<Json>(read));
        refused = !welcomed;
      } else {
        const auto request = ReadRequest(std::get<Json>(read), {});
        if (const auto* taken = std::get_if<Request>(&request)) {
          requested.push_back(taken->id);
        } else {
          refused = true;
        }
      }
    }
    conversation->Received(frame);
    settle();
  }
  conversation->Ended(false);
  settle();
  conversation.reset();
  settle();

  // Every answer answers the next request taken; a connection that breaks
  // leaves the rest unanswered.
  Check(wire.answered.size() <= requested.size(), "no more answers than requests");
  for (std::size_t i = 0; i < wire.answered.size(); ++i) {
    Check(wire.answered[i] == requested[i], "answers in the order of their requests");
  }
}

}  // namespace
}  // namespace vesk::server

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> frames;
  for (std::size_t start = 0; start <= input.size() && frames.size() < 64;) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    frames.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  vesk::server::Converse(frames);
  return 0;
}
