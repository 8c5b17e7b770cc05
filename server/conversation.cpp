/*
 * Takes one client's messages from text to answer. Received parses and queues them, Pump takes
 * requests out while busy_ is false, and Carry gives each a slot and runs its operation. Deliver
 * fills the slot and Flush sends from the front, so answers keep the order of the requests even
 * when they finish in another. Progressed then decides whether reading resumes or a pending close
 * can happen.
 */
#include "server/conversation.h"

#include <iterator>
#include <utility>

#include "server/wire_messages.h"

namespace vesk::server {

Conversation::Conversation(ConversationContext& context, std::shared_ptr<Executor> strand,
                           std::shared_ptr<Outbox> outbox, std::string address)
    : context_(context),
      strand_(std::move(strand)),
      outbox_(std::move(outbox)),
      address_(std::move(address)) {}

// Ended empties the map, so this loop has work only when the conversation goes away without it.
Conversation::~Conversation() {
  for (const auto& [sub, id] : subscriptions_) context_.backend.Unsubscribe(id);
}

void Conversation::Received(std::string_view text) {
  if (closing_) return;
  const auto arrived = std::chrono::steady_clock::now();
  std::variant<Json, CloseVerdict> message = ReadMessage(text, context_.limits);
  if (auto* verdict = std::get_if<CloseVerdict>(&message)) {
    Refuse(std::move(*verdict));
    return;
  }
  if (!welcomed_) {
    Hello(std::get<Json>(message));
    return;
  }
  std::variant<Request, CloseVerdict> request =
      ReadRequest(std::move(std::get<Json>(message)), arrived);
  if (auto* verdict = std::get_if<CloseVerdict>(&request)) {
    Refuse(std::move(*verdict));
    return;
  }
  queue_.push_back(std::move(std::get<Request>(request)));
  Pump();
}

void Conversation::Hello(const Json& message) {
  if (const std::optional<std::string> problem = HelloProblem(message)) {
    // Closes directly instead of through Refuse: no request is queued before the hello, so there
    // is no answer to wait for.
    closing_ = true;
    outbox_->Send(HelloRefusalText(*problem));
    outbox_->Close({kCloseProtocolError, "no hello of protocol version 1"});
    return;
  }
  welcomed_ = true;
  outbox_->Send(WelcomeText(context_.heartbeat));
}

bool Conversation::WantsMore() const {
  // Requests begun but not yet answered count too: with a limit of 8, 3 queued and 5 open slots
  // stop the reading.
  return queue_.size() + slots_.size() < context_.limits.waitingRequests;
}

void Conversation::OnWantsMore(std::function<void()> resume) {
  resumeReading_ = std::move(resume);
}

void Conversation::Refuse(CloseVerdict verdict) {
  closing_ = true;
  if (!closeWhenIdle_) closeWhenIdle_ = std::move(verdict);
  Progressed();
}

void Conversation::Ended(bool goodbye) {
  if (ended_) return;
  ended_ = true;
  closing_ = true;
  resumeReading_ = nullptr;  // it holds the link
  // What was read but not begun is sent again by the client.
  queue_.clear();
  for (const auto& [sub, id] : subscriptions_) context_.backend.Unsubscribe(id);
  subscriptions_.clear();
  if (session_) {
    if (context_.sessions.Release(*session_, this)) {
      context_.video.Detach(session_->id, this, goodbye);
    }
    // Operations still under way hold their own pointer to the session, so their answers can reach
    // its cache after this.
    session_.reset();
  }
}

void Conversation::SessionEnded(std::uint64_t session) {
  // The id is compared on the strand, as a later sign-in may have replaced the session before the
  // action runs.
  OnStrand([self = shared_from_this(), session] {
    if (self->session_ && self->session_->id == session) self->DropSession(false);
  });
}

void Conversation::Pump() {
  // An operation may set busy_, which stops the loop; whatever clears it calls Pump again.
  while (!busy_ && !queue_.empty()) {
    Request request = std::move(queue_.front());
    queue_.pop_front();
    Carry(std::move(request));
  }
  Progressed();
}

void Conversation::Carry(Request request) {
  // The slot is taken before any check, so that a failure answered at once still waits its turn.
  const SlotPtr slot = std::make_shared<Slot>();
  slots_.push_back(slot);
  const std::uint64_t id = request.id;
  const Op* op = FindOp(request.op);
  if (op == nullptr) {
    Deliver(slot, {FailureText(id, request.op.empty()
                                       ? "A request needs an \"op\"."
                                       : "There is no operation \"" + request.op + "\".")});
    return;
  }
  if (op->signedIn && !session_) {
    Deliver(slot, {FailureText(id, kSignInFirst)});
    return;
  }
  const std::shared_ptr<Conversation> self = shared_from_this();
  Reply reply = [self, slot](Answer answer) { self->Deliver(slot, std::move(answer)); };
  if (op->kept) {
    // Weak, because the callback goes to the cache of a session this conversation holds: a strong
    // pointer could keep both alive.
    const std::weak_ptr<Conversation> weak = self;
    AnswerCache::Ticket ticket = session_->answers.Claim(id, [weak, slot](const std::string& kept) {
      if (const auto again = weak.lock()) {
        again->OnStrand([again, slot, kept] { again->Deliver(slot, {kept}); });
      }
    });
    // The slot stays unready, and holds back the answers behind it, until the callback above fills
    // it.
    if (!ticket) return;  // answered before
    reply = [self, slot, session = session_, ticket](Answer answer) {
      // Comes before Deliver, which moves the answer away. Only the text is kept, so the texts
      // that followed it are not part of a repeated answer.
      session->answers.Fill(ticket, answer.text);
      self->Deliver(slot, std::move(answer));
    };
  }
  (this->*(op->run))(request, std::move(reply));
}

void Conversation::Deliver(const SlotPtr& slot, Answer answer) {
  slot->ready = true;
  slot->answer = std::move(answer);
  Flush();
  Progressed();
}

void Conversation::Flush() {
  // With slots A (open) and B (ready) nothing goes out; once A is ready, both do.
  while (!slots_.empty() && slots_.front()->ready) {
    Answer& answer = slots_.front()->answer;
    outbox_->Send(std::move(answer.text), answer.opensSub);
    for (std::string& text : answer.after) outbox_->Send(std::move(text));
    slots_.pop_front();
  }
}

void Conversation::Progressed() {
  // The member is emptied before the call, so a new callback set from inside resume is not lost.
  if (resumeReading_ && WantsMore()) std::exchange(resumeReading_, nullptr)();
  if (closeWhenIdle_ && Idle()) {
    outbox_->Close(std::move(*closeWhenIdle_));
    closeWhenIdle_.reset();
  }
}

void Conversation::OnStrand(std::function<void()> action) {
  strand_->Post(std::move(action));
}

void Conversation::DropSession(bool end) {
  for (const auto& [sub, id] : subscriptions_) {
    context_.backend.Unsubscribe(id);
    outbox_->Forget(sub);
  }
  subscriptions_.clear();
  if (session_ && end) context_.sessions.End(*session_);
  session_.reset();
}

VideoRelay::Deliver Conversation::VideoDeliverer() {
  // Weak, so that the relay's copy does not keep a closed connection's conversation alive.
  return [weak = weak_from_this()](VideoRelay::Events events) {
    if (const auto self = weak.lock()) {
      self->OnStrand([self, events = std::move(events)] { self->PushVideo(events); });
    }
  };
}

void Conversation::PushVideo(const VideoRelay::Events& events) {
  std::vector<std::string> texts = VideoEventTexts(events);
  if (texts.empty()) return;
  if (slots_.empty()) {
    for (std::string& text : texts) outbox_->Send(std::move(text));
    return;
  }
  // Behind the answers still to come, so that a videoJoin's answer comes
  // before what the channel says of the joiner.
  const SlotPtr slot = std::make_shared<Slot>();
  // Ready from the start, as no request will fill it. No Flush is needed: the slot in front is
  // still open, and its Deliver sends these texts as well.
  slot->ready = true;
  slot->answer.text = std::move(texts.front());
  slot->answer.after.assign(std::make_move_iterator(texts.begin() + 1),
                            std::make_move_iterator(texts.end()));
  slots_.push_back(slot);
}

}  // namespace vesk::server
