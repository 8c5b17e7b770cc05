// The operations of the protocol, one member of Conversation each.
#include <algorithm>
#include <cctype>
#include <limits>
#include <string>
#include <utility>

#include "server/conversation.h"
#include "server/wire_messages.h"

namespace vesk::server {

namespace {

using services::backend::JsonValue;
using services::backend::Session;

// A text field of a request; none when it is missing or not text.
const std::string* TextField(const Request& request, const char* name) {
  const auto found = request.message.find(name);
  // The pointer leads into the request's own message, which is gone once Carry returns. Work that
  // runs later must take a copy, as the operations below do in their captures.
  return found != request.message.end() && found->is_string() ? found->get_ptr<const std::string*>()
                                                              : nullptr;
}

std::optional<std::uint64_t> NumberField(const Request& request, const char* name) {
  const auto found = request.message.find(name);
  // 5 is accepted; -1, 5.0 and "5" are not, and count as missing.
  if (found == request.message.end() || !found->is_number_unsigned()) return std::nullopt;
  return found->get<std::uint64_t>();
}

std::string NeedsText(const Request& request, const char* name) {
  return FailureText(request.id, "The request's \"" + std::string(name) + "\" must be text.");
}

// Makes the throttle key of an e-mail address: "ABC" and "abc" both become "e-mail abc", so
// changing the case does not start a new count. The prefix keeps these keys apart from the
// "address " ones in the same throttle.
std::string EmailKey(std::string_view email) {
  std::string key = "e-mail ";
  std::transform(email.begin(), email.end(), std::back_inserter(key),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return key;
}

}  // namespace

const Conversation::Op* Conversation::FindOp(std::string_view name) {
  // The columns are name, signedIn, kept and the member to run. A kept operation must be signedIn
  // as well, because Carry takes the answer cache from session_ without checking it. The table is
  // static, so the pointer returned stays valid.
  static const Op kOps[] = {
      {"createAccount", false, false, &Conversation::CreateAccount},
      {"signIn", false, false, &Conversation::SignIn},
      {"resume", false, false, &Conversation::Resume},
      {"sendPasswordReset", false, false, &Conversation::SendPasswordReset},
      {"endSession", true, false, &Conversation::EndSession},
      {"read", true, false, &Conversation::Read},
      {"write", true, true, &Conversation::Write},
      {"writeJson", true, true, &Conversation::WriteJson},
      {"subscribe", true, false, &Conversation::Subscribe},
      {"unsubscribe", true, false, &Conversation::Unsubscribe},
      {"logEvent", true, true, &Conversation::LogEvent},
      {"videoJoin", true, true, &Conversation::VideoJoin},
      {"videoLeave", true, true, &Conversation::VideoLeave},
      {"videoCamera", true, true, &Conversation::VideoCamera},
  };
  const auto found = std::find_if(std::begin(kOps), std::end(kOps),
                                  [name](const Op& op) { return op.name == name; });
  return found != std::end(kOps) ? found : nullptr;
}

template <class T>
void Conversation::Then(const Task<T>& task, std::function<void(const Task<T>&)> done) {
  // Running done right here delivers the answer before the operation returns; posting it would let
  // Pump begin the next request first.
  if (task.IsDone()) {
    done(task);
    return;
  }
  // Holds the conversation: an answer must still reach the session's cache
  // after the connection is gone.
  task.OnDone([self = shared_from_this(), done](const Task<T>& ended) {
    self->OnStrand([self, done, ended] { done(ended); });
  });
}

template <class T>
void Conversation::OffStrand(std::function<Task<T>()> work,
                             std::function<void(const Task<T>&)> done) {
  // Set on the strand before the work is posted, so that Pump stops at this request. With signIn
  // and read sent together, the read waits in the queue until the session is adopted; begun
  // earlier, it would be answered with kSignInFirst.
  busy_ = true;
  context_.accountWork.Post([self = shared_from_this(), work, done] {
    work().OnDone([self, done](const Task<T>& ended) {
      self->OnStrand([self, done, ended] {
        self->busy_ = false;
        done(ended);
        // Comes after done, so that the requests behind see what it changed, such as a new
        // session. Nothing else would take up the queue, as Pump left it when busy_ was set.
        self->Pump();
      });
    });
  });
}

void Conversation::CreateAccount(Request& request, Reply reply) {
  const std::string* email = TextField(request, "email");
  const std::string* password = TextField(request, "password");
  // Names the first field that is missing: "email" when both are.
  if (!email || !password) return reply({NeedsText(request, email ? "password" : "email")});
  const std::uint64_t id = request.id;
  OffStrand<Session>(
      [self = shared_from_this(), email = *email, password = *password] {
        // Runs on an account worker, not on the strand, so it uses only the shared context and its
        // own copies and leaves the conversation's members alone.
        return self->context_.backend.CreateAccount(email, password);
      },
      [self = shared_from_this(), id, reply](const Task<Session>& created) {
        self->SignedIn(created, id, reply);
      });
}

void Conversation::SignIn(Request& request, Reply reply) {
  const std::string* email = TextField(request, "email");
  const std::string* password = TextField(request, "password");
  if (!email || !password) return reply({NeedsText(request, email ? "password" : "email")});
  const std::uint64_t id = request.id;
  const std::string byAddress = "address " + address_;
  const std::string byEmail = EmailKey(*email);
  // Either key can hold the attempt back. The check comes before OffStrand, so a refused attempt
  // costs no password hashing.
  if (context_.signIns.HeldBack({byAddress, byEmail})) {
    return reply({FailureText(id, kTooManyAttempts)});
  }
  OffStrand<Session>(
      [self = shared_from_this(), email = *email, password = *password] {
        return self->context_.backend.SignIn(email, password);
      },
      [self = shared_from_this(), id, reply, byAddress, byEmail](const Task<Session>& signedIn) {
        if (signedIn.Failed()) {
          self->context_.signIns.Count({byAddress, byEmail});
        } else {
          // Only the e-mail's count is cleared. The address keeps its own, since one account's
          // success says nothing about failures from there on other accounts.
          self->context_.signIns.Forget(byEmail);
        }
        self->SignedIn(signedIn, id, reply);
      });
}

void Conversation::SignedIn(const Task<Session>& task, std::uint64_t id, const Reply& reply) {
  // Returning before DropSession leaves an earlier session and its subscriptions as they were when
  // the new sign-in fails.
  if (task.Failed()) return reply({FailureText(id, task.Error().message)});
  // A connection gone meanwhile leaves nobody to hand the session to.
  if (ended_) return context_.backend.EndSession(task.Value().token);
  // A later sign-in ends the earlier session.
  DropSession(true);
  // Open's token goes into the answer for the client, while calls to the service use Token(), the
  // one inside the session. The reply must follow Adopt, as it reads the account from session_.
  SessionRegistry::Opened opened = context_.sessions.Open(task.Value(), weak_from_this());
  Adopt(std::move(opened.session));
  reply({SessionText(id, session_->backend.account, opened.token)});
}

void Conversation::Adopt(std::shared_ptr<RemoteSession> session) {
  // Every way to a session ends here, resuming included, so the origin is set anew when a device
  // comes back from another address.
  session_ = std::move(session);
  // The rules hold back guessing per address too.
  context_.backend.SetSessionOrigin(session_->backend.token, address_);
}

void Conversation::Resume(Request& request, Reply reply) {
  const std::string* token = TextField(request, "token");
  if (!token) return reply({NeedsText(request, "token")});
  // The registry is asked first, for a session this server still has; only when it has none is the
  // service asked to restore it. If both fail, the session held so far stays untouched.
  std::optional<SessionRegistry::Opened> resumed =
      context_.sessions.Resume(*token, weak_from_this());
  if (!resumed) {
    // A token handed out before the server restarted: the service kept it.
    const Task<Session> restored = context_.backend.ResumeSession(*token);
    if (restored.Failed()) return reply({FailureText(request.id, kSessionEnded)});
    DropSession(true);
    SessionRegistry::Opened opened = context_.sessions.Open(restored.Value(), weak_from_this());
    Adopt(std::move(opened.session));
    // Its video participant, when it was on a node of the backend that died.
    return reply({SessionText(request.id, session_->backend.account, opened.token),
                  VideoEventTexts(context_.video.Attach(session_->id, this, VideoDeliverer(),
                                                        session_->backend.account.uid))});
  }
  // A client may resume the very session this connection holds. Dropping it then would end what is
  // being resumed, along with its subscriptions. With no session held, DropSession has nothing to
  // end.
  if (session_ != resumed->session) DropSession(true);
  Adopt(std::move(resumed->session));
  // What the video channel said while the device was away follows.
  reply({SessionText(request.id, session_->backend.account, resumed->token),
         VideoEventTexts(context_.video.Attach(session_->id, this, VideoDeliverer(),
                                               session_->backend.account.uid))});
}

void Conversation::EndSession(Request& request, Reply reply) {
  // A queued request that needs a session and stands behind this one finds none, and is answered
  // with kSignInFirst.
  DropSession(true);
  reply({OkText(request.id)});
}

void Conversation::SendPasswordReset(Request& request, Reply reply) {
  const std::string* email = TextField(request, "email");
  if (!email) return reply({NeedsText(request, "email")});
  const std::uint64_t id = request.id;
  const std::string byAddress = "address " + address_;
  const std::string byEmail = EmailKey(*email);
  if (context_.resets.HeldBack({byAddress, byEmail})) {
    return reply({FailureText(id, kTooManyAttempts)});
  }
  // Counted before the work and whatever its outcome, unlike a sign-in, where only failures count:
  // the limit is on how many resets are asked for. No success clears it.
  context_.resets.Count({byAddress, byEmail});
  OffStrand<void>([self = shared_from_this(),
                   email = *email] { return self->context_.backend.SendPasswordReset(email); },
                  [id, reply](const Task<void>& sent) {
                    reply({sent.Failed() ? FailureText(id, sent.Error().message) : OkText(id)});
                  });
}

void Conversation::Read(Request& request, Reply reply) {
  const std::string* path = TextField(request, "path");
  if (!path) return reply({NeedsText(request, "path")});
  const std::uint64_t id = request.id;
  // Then does not set busy_, so requests behind a slow read are begun meanwhile; their answers
  // still wait behind its slot.
  Then<JsonValue>(context_.backend.Read(Token(), *path), [id, reply](const Task<JsonValue>& read) {
    reply({read.Failed() ? FailureText(id, read.Error().message) : ReadText(id, read.Value())});
  });
}

void Conversation::Write(Request& request, Reply reply) {
  const std::string* path = TextField(request, "path");
  if (!path) return reply({NeedsText(request, "path")});
  const auto value = request.message.find("value");
  // A missing value is refused rather than taken as null, because null removes what is at the
  // path.
  if (value == request.message.end()) {
    return reply({FailureText(request.id, "A write needs a \"value\" (null removes).")});
  }
  // The value is moved out of the request, which is fine as AnswerWhenStored reads only its id and
  // arrival time.
  AnswerWhenStored(context_.backend.Write(Token(), *path, std::move(*value)), request, reply);
}

void Conversation::WriteJson(Request& request, Reply reply) {
  const std::string* path = TextField(request, "path");
  const std::string* json = TextField(request, "json");
  if (!path || !json) return reply({NeedsText(request, path ? "json" : "path")});
  // The text is handed on unparsed; an error the service finds in it comes back as a failed task.
  AnswerWhenStored(context_.backend.WriteJson(Token(), *path, *json), request, reply);
}

// Answers a write in two steps: first the service accepts or refuses it, then WhenStored reports
// whether it was stored. Only the first step can hold up later requests. A refused write is
// answered at once, without waiting for storage.
void Conversation::AnswerWhenStored(const Task<void>& written, const Request& request,
                                    const Reply& reply) {
  const std::uint64_t id = request.id;
  const auto arrived = request.arrived;
  // A write still on its way (through a shared store) holds the requests
  // after it, so that a client's writes land in the order it sent them.
  const bool holds = !written.IsDone();
  if (holds) busy_ = true;
  Then<void>(written, [self = shared_from_this(), id, arrived, reply,
                       holds](const Task<void>& done) {
    // Pump goes on before this write is stored, so later writes need not each wait for the disk;
    // the slots still keep the answers in order. A write that was done at once skips this, as it
    // runs inside Pump's own loop.
    if (holds) {
      self->busy_ = false;
      self->Pump();
    }
    self->context_.metrics.Wrote(done.Failed());
    if (done.Failed()) return reply({FailureText(id, done.Error().message)});
    // Told on the persister's thread, with every answer of its batch: it
    // only hands this one over, moving what it holds.
    self->context_.backend.WhenStored([self, id, arrived, reply](bool stored) mutable {
      self->OnStrand([self = std::move(self), id, arrived, reply = std::move(reply), stored] {
        if (!stored) {
          return reply({FailureText(id, "The server stopped before the write was stored.")});
        }
        // The subscribers were told just before: their deliveries waited
        // for the same batch, and were queued first.
        self->context_.metrics.NotificationLatency(std::chrono::steady_clock::now() - arrived);
        reply({OkText(id)});
      });
    });
  });
}

void Conversation::Subscribe(Request& request, Reply reply) {
  const std::string* path = TextField(request, "path");
  if (!path) return reply({NeedsText(request, "path")});
  // Incremented first, so ids start at 1 and 0 can mean "no subscription" in Answer::opensSub. The
  // counter is atomic because connections on different threads share it.
  const std::uint64_t sub = ++context_.lastSubscription;
  // Its notifications wait for its answer, which carries the subtree they
  // start from.
  outbox_->Hold(sub);
  // Must follow Hold, since a change may be notified before the answer is even built. The callback
  // holds the outbox and not the conversation, so a subscription does not keep the conversation
  // alive. Its own seq numbers the notifications from 1.
  const services::backend::SubscribeResult result = context_.backend.Subscribe(
      Token(), *path,
      [outbox = outbox_, sub, seq = std::uint64_t{0}](
          const std::shared_ptr<const services::backend::Change>& change) mutable {
        outbox->Notify(sub, ++seq, change);
      },
      services::backend::Service::ChangeForm::WrittenOnly);
  // Id 0 means the service refused; Forget then undoes the Hold above, as no answer will open this
  // subscription.
  if (result.id == 0) {
    outbox_->Forget(sub);
    return reply({FailureText(request.id, result.error)});
  }
  subscriptions_.emplace(sub, result.id);
  // The last field is opensSub: Flush passes it to the outbox with the text, which marks this as
  // the answer the held notifications wait for.
  reply({SubscribedText(request.id, sub, result.value), {}, sub});
}

void Conversation::Unsubscribe(Request& request, Reply reply) {
  // The number is looked up among this connection's own subscriptions, so another connection's id
  // finds nothing and is answered with OK like one already ended.
  const std::optional<std::uint64_t> sub = NumberField(request, "sub");
  if (!sub) return reply({FailureText(request.id, "The request's \"sub\" must be a number.")});
  // One that is not (or no longer) there changes nothing.
  if (const auto found = subscriptions_.find(*sub); found != subscriptions_.end()) {
    context_.backend.Unsubscribe(found->second);
    outbox_->Forget(*sub);
    subscriptions_.erase(found);
  }
  reply({OkText(request.id)});
}

void Conversation::LogEvent(Request& request, Reply reply) {
  const std::string* name = TextField(request, "name");
  if (!name) return reply({NeedsText(request, "name")});
  // Nothing is awaited or checked here, so the answer is OK whatever becomes of the event. The
  // operation is kept, so a request sent again is not logged twice.
  context_.backend.LogEvent(Token(), *name);
  reply({OkText(request.id)});
}

void Conversation::VideoJoin(Request& request, Reply reply) {
  const std::string* channel = TextField(request, "channel");
  if (!channel) return reply({NeedsText(request, "channel")});
  const std::optional<std::uint64_t> uid = NumberField(request, "uid");
  // Checked before the cast below, which would otherwise turn 4294967296 into 0.
  if (!uid || *uid > std::numeric_limits<video_protocol::Uid>::max()) {
    return reply(
        {FailureText(request.id, "The request's \"uid\" must be a number from 0 to 4294967295.")});
  }
  // Two different uids go in: the one the request names for the channel, and the account's own.
  // The participant is tied to the session's id, which is how the camera and leave operations find
  // it without naming a channel.
  VideoRelay::Joined joined =
      context_.video.Join(session_->id, this, VideoDeliverer(), *channel,
                          static_cast<video_protocol::Uid>(*uid), session_->backend.account.uid);
  if (!joined.error.empty()) return reply({FailureText(request.id, joined.error)});
  Json result{{"uid", joined.uid}};
  // Left out when empty, so the client sees the key only when there is something in it.
  if (!joined.janus.empty()) result["janus"] = joined.janus;
  reply({OkText(request.id, std::move(result)), VideoEventTexts(joined.events)});
}

void Conversation::VideoCamera(Request& request, Reply reply) {
  const auto on = request.message.find("on");
  // Only a JSON true or false will do; 1 or "true" is refused, and get<bool> below relies on that.
  if (on == request.message.end() || !on->is_boolean()) {
    return reply({FailureText(request.id, "The request's \"on\" must be true or false.")});
  }
  const std::string error = context_.video.SetCamera(session_->id, on->get<bool>());
  reply({error.empty() ? OkText(request.id) : FailureText(request.id, error)});
}

void Conversation::VideoLeave(Request& request, Reply reply) {
  // An empty string means success; otherwise the text goes to the client as the failure.
  const std::string error = context_.video.Leave(session_->id);
  reply({error.empty() ? OkText(request.id) : FailureText(request.id, error)});
}

}  // namespace vesk::server
