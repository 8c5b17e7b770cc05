#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "async/executor.h"
#include "async/task.h"
#include "server/attempt_throttle.h"
#include "server/close_verdict.h"
#include "server/metrics.h"
#include "server/outbox.h"
#include "server/protocol_limits.h"
#include "server/remote_session.h"
#include "server/request_reader.h"
#include "server/session_registry.h"
#include "server/video_relay.h"
#include "services/backend/service.h"

namespace vesk::server {

inline constexpr std::string_view kSignInFirst = "Sign in first.";
inline constexpr std::string_view kSessionEnded = "The session has ended; sign in again.";

// What every conversation of a server shares.
struct ConversationContext {
  services::backend::Service& backend;
  SessionRegistry& sessions;
  VideoRelay& video;
  AttemptThrottle& signIns;
  AttemptThrottle& resets;
  Metrics& metrics;
  // Where password hashing and reset mails run, off the network threads.
  Executor& accountWork;
  ProtocolLimits limits;
  std::chrono::milliseconds heartbeat;
  // Subscription ids, unique across the server's connections.
  std::atomic<std::uint64_t> lastSubscription{0};
};

// One connection's side of the protocol (docs/PROTOCOL.md): the hello, then
// requests carried out one at a time in arrival order and answered in that
// order, the session it holds, its subscriptions and video control. It
// knows nothing of the transport: it reads texts and writes to its Outbox.
// Every member but SessionEnded runs on the connection's strand, the
// executor it is given, which runs one thing at a time (on the server, the
// io context of the connection's thread); what ends elsewhere (password
// hashing, a write reaching the disk) comes back through it.
class Conversation final : public SessionHolder, public std::enable_shared_from_this<Conversation> {
 public:
  Conversation(ConversationContext& context, std::shared_ptr<Executor> strand,
               std::shared_ptr<Outbox> outbox, std::string address);
  ~Conversation() override;
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  // One text message of the client.
  void Received(std::string_view text);
  // While false the connection reads nothing more; resume runs (once) when
  // it turns true again.
  bool WantsMore() const;
  void OnWantsMore(std::function<void()> resume);
  // Takes no more messages and closes with verdict once the requests read so
  // far are answered. The first verdict counts.
  void Refuse(CloseVerdict verdict);
  // The connection is gone; goodbye: the client closed it on purpose.
  void Ended(bool goodbye);

  void SessionEnded(std::uint64_t session) override;

 private:
  struct Answer {
    Answer(std::string text = {}, std::vector<std::string> after = {}, std::uint64_t opensSub = 0)
        : text(std::move(text)), after(std::move(after)), opensSub(opensSub) {}
    std::string text;
    std::vector<std::string> after;  // pushed right behind the answer
    std::uint64_t opensSub = 0;      // the subscription it answers
  };
  // One answer (or pushed text) in the order it must go out.
  struct Slot {
    bool ready = false;
    Answer answer;
  };
  using SlotPtr = std::shared_ptr<Slot>;
  // Gives a request its answer; runs on the strand.
  using Reply = std::function<void(Answer answer)>;
  // signedIn: the op needs a session. kept: its answer goes to the
  // session's answer cache; reads and subscriptions are carried out again
  // instead, as they change nothing (a subscription is its connection's).
  struct Op {
    std::string_view name;
    bool signedIn;
    bool kept;
    void (Conversation::*run)(Request& request, Reply reply);
  };

  void Hello(const Json& message);
  void Pump();
  void Carry(Request request);
  void Deliver(const SlotPtr& slot, Answer answer);
  void Flush();
  // Resumes reading, and closes once idle after a Refuse.
  void Progressed();
  bool Idle() const { return queue_.empty() && !busy_ && slots_.empty(); }
  void OnStrand(std::function<void()> action);
  // Runs done(task) on the strand once task has ended: now if it has.
  template <class T>
  void Then(const Task<T>& task, std::function<void(const Task<T>&)> done);
  // Runs work on the account workers (nothing else of this connection runs
  // meanwhile), then done with its task on the strand.
  template <class T>
  void OffStrand(std::function<Task<T>()> work, std::function<void(const Task<T>&)> done);

  // Holds the session a sign-in of any kind made, or answers its failure.
  void SignedIn(const Task<services::backend::Session>& task, std::uint64_t id, const Reply& reply);
  // Lets go of the held session: its subscriptions end, and with end the
  // session itself (a later sign-in, endSession).
  void DropSession(bool end);
  // The connection's session from now on, told where its requests come from.
  void Adopt(std::shared_ptr<RemoteSession> session);
  VideoRelay::Deliver VideoDeliverer();
  void PushVideo(const VideoRelay::Events& events);
  const std::string& Token() const { return session_->backend.token; }

  static const Op* FindOp(std::string_view name);
  void CreateAccount(Request& request, Reply reply);
  void SignIn(Request& request, Reply reply);
  void Resume(Request& request, Reply reply);
  void EndSession(Request& request, Reply reply);
  void SendPasswordReset(Request& request, Reply reply);
  void Read(Request& request, Reply reply);
  void Write(Request& request, Reply reply);
  void WriteJson(Request& request, Reply reply);
  void Subscribe(Request& request, Reply reply);
  void Unsubscribe(Request& request, Reply reply);
  void LogEvent(Request& request, Reply reply);
  void VideoJoin(Request& request, Reply reply);
  void VideoLeave(Request& request, Reply reply);
  void VideoCamera(Request& request, Reply reply);
  // A write's answer: once its change is in the database file.
  void AnswerWhenStored(const Task<void>& written, const Request& request, const Reply& reply);

  ConversationContext& context_;
  const std::shared_ptr<Executor> strand_;
  const std::shared_ptr<Outbox> outbox_;
  const std::string address_;

  bool welcomed_ = false;
  bool closing_ = false;  // no more messages are taken
  bool ended_ = false;
  bool busy_ = false;  // account work is out
  std::optional<CloseVerdict> closeWhenIdle_;
  std::function<void()> resumeReading_;
  std::deque<Request> queue_;
  std::deque<SlotPtr> slots_;
  std::shared_ptr<RemoteSession> session_;
  // The service's subscription ids by the ids this connection was given.
  std::unordered_map<std::uint64_t, std::uint64_t> subscriptions_;
};

}  // namespace vesk::server
