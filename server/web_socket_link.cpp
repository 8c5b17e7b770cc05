// One WebSocket connection: frames in, the conversation's outbox out, pings,
// the size cap of a message, and the close.
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "server/network.h"
#include "server/ordered_writes.h"
#include "server/outbox.h"
#include "server/thread_mailbox.h"

namespace vesk::server::network {

namespace {

namespace websocket = beast::websocket;

// What one read takes at most: the size cap is checked between reads.
constexpr std::size_t kReadChunk = 16 * 1024;
constexpr std::chrono::seconds kHandshakeTimeout{10};
// How long a close may take before the socket is cut: a slow consumer's
// last write, a client that never answers the close.
constexpr std::chrono::seconds kCloseTimeout{5};
// A write buffer larger than this (a big snapshot's) is let go once
// written, so that an idle connection does not hold on to it.
constexpr std::size_t kKeptFrameBytes = 16 * 1024;

// A server's text frame (final, no mask, no extension) for text, after out.
void AppendTextFrame(std::string& out, std::string_view text) {
  const std::size_t size = text.size();
  out.push_back(static_cast<char>(0x81));
  if (size < 126) {
    out.push_back(static_cast<char>(size));
  } else {
    const int lengthBytes = size <= 0xffff ? 2 : 8;
    out.push_back(static_cast<char>(lengthBytes == 2 ? 126 : 127));
    for (int shift = 8 * (lengthBytes - 1); shift >= 0; shift -= 8) {
      out.push_back(static_cast<char>((size >> shift) & 0xff));
    }
  }
  out.append(text);
}

template <class Stream>
class WebSocketLink final : public Link,
                            public std::enable_shared_from_this<WebSocketLink<Stream>> {
 public:
  WebSocketLink(Stream stream, std::string address, LinkEnvironment& environment)
      : ws_(std::move(stream)),
        closeTimer_(ws_.get_executor()),
        address_(std::move(address)),
        environment_(environment) {}

  void Start(HttpRequest request) {
    const LiveLinks::Entered entered = environment_.links.Enter(address_, this->weak_from_this());
    id_ = entered.id;
    overCap_ = entered.overCap;
    ws_.set_option(
        websocket::stream_base::timeout{kHandshakeTimeout, environment_.heartbeat * 3, true});
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
      response.set(http::field::server, "vesk-server");
    }));
    // A backstop: the cap is checked between reads, well before this.
    ws_.read_message_max(2 * environment_.limits.messageBytes + kReadChunk);
    ws_.async_accept(request,
                     beast::bind_front_handler(&WebSocketLink::OnAccept, this->shared_from_this()));
  }

  void Stop() override {
    asio::post(ws_.get_executor(), [self = this->shared_from_this()] {
      self->stopRequested_ = true;
      if (self->conversation_) self->conversation_->Refuse(StopVerdict());
    });
  }

 private:
  static CloseVerdict StopVerdict() { return {kCloseGoingAway, "the server is stopping"}; }

  // The mailbox of the thread the connection runs on.
  ThreadMailbox& Mailbox() {
    auto& context = asio::query(ws_.get_executor(), asio::execution::context);
    return asio::use_service<ThreadMailbox>(static_cast<asio::io_context&>(context));
  }

  std::string Name() const { return "connection " + std::to_string(id_) + " from " + address_; }

  void OnAccept(beast::error_code error) {
    if (error) {
      environment_.links.Leave(id_);
      return;
    }
    environment_.metrics.ConnectionOpened();
    environment_.log(Name() + " opened");
    const std::weak_ptr<WebSocketLink> weak = this->weak_from_this();
    const std::shared_ptr<MailboxStrand> strand = Mailbox().Strand();
    outbox_ = std::make_shared<Outbox>(environment_.limits.sendQueueBytes, [weak, strand] {
      if (const auto self = weak.lock()) strand->Write([self] { self->Drain(); });
    });
    conversation_ =
        std::make_shared<Conversation>(environment_.conversations, strand, outbox_, address_);
    if (overCap_) conversation_->Refuse({kClosePolicy, "too many connections from this address"});
    if (stopRequested_) conversation_->Refuse(StopVerdict());
    Read();
  }

  void Read() {
    reading_ = true;
    ws_.async_read_some(
        buffer_, kReadChunk,
        beast::bind_front_handler(&WebSocketLink::OnRead, this->shared_from_this()));
  }

  void OnRead(beast::error_code error, std::size_t) {
    reading_ = false;
    if (error) {
      End(error);
      return;
    }
    if (discarding_) {
      buffer_.clear();
      Read();
      return;
    }
    if (buffer_.size() > environment_.limits.messageBytes) {
      Discard({kCloseTooBig,
               "a message over " + std::to_string(environment_.limits.messageBytes) + " bytes"});
      return;
    }
    if (!ws_.is_message_done()) {
      Read();
      return;
    }
    if (!ws_.got_text()) {
      Discard({kClosePolicy, "a binary message; messages are JSON text"});
      return;
    }
    const std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.clear();
    conversation_->Received(text);
    if (conversation_->WantsMore()) {
      Read();
      return;
    }
    // While no read is out, this is what keeps the connection: without it
    // the link would go, and its socket with it, as soon as the last answer
    // is written.
    conversation_->OnWantsMore([self = this->shared_from_this()] {
      if (!self->ended_) self->Read();
    });
  }

  // Reads on only to see the close through; what comes is thrown away.
  void Discard(CloseVerdict verdict) {
    discarding_ = true;
    buffer_.clear();
    conversation_->Refuse(std::move(verdict));
    Read();
  }

  // Writes all that the outbox holds as one buffer of frames.
  void Drain() {
    if (ended_ || closeStarted_) return;
    if (writing_) {
      if (outbox_->Closing()) ArmCloseTimer();
      return;
    }
    Outbox::Taken taken = outbox_->Take();
    if (taken.close) close_ = std::move(taken.close);
    // A close the client began leaves nothing more to send.
    if (!taken.texts.empty() && ws_.is_open()) {
      writing_ = true;
      for (const std::string& text : taken.texts) {
        AppendTextFrame(frames_, text);
        framedBytes_ += text.size();
      }
      ws_.next_layer().async_write_some(
          asio::buffer(frames_),
          beast::bind_front_handler(&WebSocketLink::OnWrite, this->shared_from_this()));
      return;
    }
    if (close_) {
      closeStarted_ = true;
      ArmCloseTimer();
      ws_.async_close(
          websocket::close_reason(static_cast<websocket::close_code>(close_->code), close_->reason),
          beast::bind_front_handler(&WebSocketLink::OnClose, this->shared_from_this()));
    }
  }

  void OnWrite(beast::error_code error, std::size_t) {
    writing_ = false;
    outbox_->Written(std::exchange(framedBytes_, 0));
    frames_.clear();
    if (frames_.capacity() > kKeptFrameBytes) std::string().swap(frames_);
    if (error) return;  // the read hears of it too
    Drain();
  }

  void OnClose(beast::error_code error) {
    // A connection that is not read (its requests waiting) sees its close
    // through here instead.
    if (!reading_) End(error ? error : beast::error_code(websocket::error::closed));
  }

  void ArmCloseTimer() {
    if (closeTimerArmed_) return;
    closeTimerArmed_ = true;
    closeTimer_.expires_after(kCloseTimeout);
    closeTimer_.async_wait([self = this->shared_from_this()](beast::error_code error) {
      if (error || self->ended_) return;
      beast::get_lowest_layer(self->ws_).close();
    });
  }

  void End(beast::error_code error) {
    if (ended_) return;
    ended_ = true;
    closeTimer_.cancel();
    const bool goodbye = error == websocket::error::closed;
    std::string why;
    if (closeStarted_) {
      why = "the server closed it (" + std::to_string(close_->code) + ": " + close_->reason + ")";
    } else if (goodbye) {
      why = "the client closed it (" + std::to_string(ws_.reason().code) + ")";
    } else if (error == beast::error::timeout) {
      why = "no word from the client in " + std::to_string((environment_.heartbeat * 3).count()) +
            " ms";
    } else {
      why = "it broke (" + error.message() + ")";
    }
    conversation_->Ended(goodbye);
    environment_.metrics.ConnectionClosed();
    environment_.links.Leave(id_);
    environment_.log(Name() + " closed: " + why);
  }

  websocket::stream<OrderedWrites<Stream>> ws_;
  asio::steady_timer closeTimer_;
  const std::string address_;
  LinkEnvironment& environment_;
  std::uint64_t id_ = 0;
  bool overCap_ = false;
  bool stopRequested_ = false;
  std::shared_ptr<Outbox> outbox_;
  std::shared_ptr<Conversation> conversation_;

  beast::flat_buffer buffer_;
  bool reading_ = false;
  bool discarding_ = false;
  std::string frames_;           // being written
  std::size_t framedBytes_ = 0;  // of texts in frames_
  bool writing_ = false;
  std::optional<CloseVerdict> close_;
  bool closeStarted_ = false;
  bool closeTimerArmed_ = false;
  bool ended_ = false;
};

template <class Stream>
void Start(Stream stream, HttpRequest request, std::string address, LinkEnvironment& environment) {
  std::make_shared<WebSocketLink<Stream>>(std::move(stream), std::move(address), environment)
      ->Start(std::move(request));
}

}  // namespace

void StartWebSocketLink(PlainStream stream, HttpRequest request, std::string address,
                        LinkEnvironment& environment) {
  Start(std::move(stream), std::move(request), std::move(address), environment);
}

void StartWebSocketLink(TlsStream stream, HttpRequest request, std::string address,
                        LinkEnvironment& environment) {
  Start(std::move(stream), std::move(request), std::move(address), environment);
}

}  // namespace vesk::server::network
