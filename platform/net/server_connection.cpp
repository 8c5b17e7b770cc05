/*
 * Keeps one WebSocket connection to a server node open and sends JSON requests over it, matching
 * answers by id. Requests and listeners are posted to an io context run by one thread, where the
 * callbacks run too, except for a request made after Stop. An attempt goes through Connect,
 * TcpConnect, Upgrade and the hello; after the welcome SendWaiting releases requests. A failure
 * leads to Broken, which schedules the next attempt, while End is final. Handlers of an old socket
 * recognise themselves by comparing their attempt with socketSerial_.
 */
#include "platform/net/server_connection.h"

#include <algorithm>

#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <deque>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "platform/net/wire_text.h"

namespace vesk::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

constexpr int kProtocolVersion = 1;
// The largest message taken from the server: a room record with its log.
constexpr std::size_t kMaxIncomingMessage = 8u << 20;
// Bounds the connect together with the TLS handshake, and then the WebSocket handshake on its own.
constexpr std::chrono::seconds kConnectTimeout{5};

using PlainSocket = websocket::stream<beast::tcp_stream>;
using TlsSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// local marks an answer made on this side, not one the server sent.
ServerConnection::Json Failed(std::string text) {
  return ServerConnection::Json{{"ok", false}, {"error", std::move(text)}, {"local", true}};
}

}  // namespace

// Fields that change after construction belong to the connection's thread, apart from io_, thread_
// and the atomics.
class ServerConnection::Impl {
 public:
  explicit Impl(Settings settings)
      : settings_(std::move(settings)),
        tlsContext_(ssl::context::tls_client),
        resolver_(io_),
        retryTimer_(io_),
        contactTimer_(io_),
        work_(asio::make_work_guard(io_)),
        random_(std::random_device{}()) {
    if (!settings_.log) {
      settings_.log = [](std::string_view line) { std::cerr << line << '\n'; };
    }
    nodes_.push_back(settings_.address);
    nodes_.insert(nodes_.end(), settings_.otherNodes.begin(), settings_.otherNodes.end());
    if (std::any_of(nodes_.begin(), nodes_.end(), [](const ServerAddress& node) { return node.tls; })) {
      tlsContext_.set_default_verify_paths();
      tlsContext_.set_verify_mode(ssl::verify_peer);
      if (!settings_.trustedCertificateFile.empty()) {
        beast::error_code error;
        // Adds to the system's default certificates; if the file cannot be read, those alone stay
        // in use.
        tlsContext_.load_verify_file(settings_.trustedCertificateFile, error);
        if (error) Log("cannot read the trusted certificate: " + error.message());
      }
    }
  }

  void Start() {
    thread_ = std::thread([this] { io_.run(); });
    // The contact timer runs beside the first Connect, so that requests can fail in time even
    // while an attempt hangs.
    Post([this] {
      contactTimer_.expires_after(settings_.firstContactTimeout);
      contactTimer_.async_wait([this](beast::error_code error) {
        if (!error) FailUnwelcomed();
      });
      Connect();
    });
  }

  // exchange lets just the first call through, so the destructor after Close does nothing more.
  // Call it from outside the connection's thread, since join waits for that thread to end.
  void Stop() {
    if (stopped_.exchange(true)) return;
    Post([this] { End("The connection to the server was closed."); });
    if (thread_.joinable()) thread_.join();
  }

  void Request(Json request, Answer answer, bool first) {
    // Once stopped nothing runs what is posted: fail here, on the caller's
    // thread, instead of with the connection's end.
    if (stopped_) {
      answer(Failed("The connection to the server was closed."));
      return;
    }
    Post([this, request = std::move(request), answer = std::move(answer), first]() mutable {
      if (ended_) {
        answer(Failed(endReason_));
        return;
      }
      const std::uint64_t id = nextId_++;
      // Replaces any id the caller put in; answers are matched by this one.
      request["id"] = id;
      Pending pending{WireText(request), std::move(answer), first, 0,
                      std::chrono::steady_clock::now()};
      pending_.emplace(id, std::move(pending));
      Count();
      SendWaiting();
    });
  }

  void SetOpeningHook(std::function<void()> hook) {
    Post([this, hook = std::move(hook)]() mutable { hook_ = std::move(hook); });
  }

  void Ready() {
    Post([this] {
      // The socket may have broken since the hook ran; the next welcome runs the hook again, and
      // Ready must then be called again too.
      if (!welcomed_) return;
      ready_ = true;
      SendWaiting();
    });
  }

  void AddPushListener(std::function<void(const Json&)> listener) {
    Post([this, listener = std::move(listener)]() mutable {
      pushListeners_.push_back(std::move(listener));
    });
  }

  void AddEndListener(std::function<void(const std::string&)> listener) {
    Post([this, listener = std::move(listener)]() mutable {
      if (ended_) {
        listener(endReason_);
      } else {
        endListeners_.push_back(std::move(listener));
      }
    });
  }

  void Break() {
    Post([this] {
      if (!socket_) return;
      Log("connection to " + Node().Url() + " cut on purpose");
      // Only the TCP socket is closed; a read in progress then fails and its handler goes through
      // Broken, as with a real loss.
      std::visit([](auto& ws) { beast::get_lowest_layer(ws).socket().close(); }, *socket_);
    });
  }

  const ServerAddress& Address() const { return settings_.address; }
  // The node tried now; on the connection's thread only.
  const ServerAddress& Node() const { return nodes_[node_]; }
  std::size_t Waiting() const { return waiting_.load(); }

 private:
  struct Pending {
    std::string text;
    Answer answer;
    // A first request may go out before Ready and is not kept for another socket.
    bool first;
    // Which socket it was sent on; 0: not sent on the current one.
    std::uint64_t sentOn;
    std::chrono::steady_clock::time_point issued;
  };

  // The thread is joined before the connection goes, so handlers may hold
  // this; those never run are dropped with the io context.
  template <class F>
  void Post(F&& f) {
    asio::post(io_, std::forward<F>(f));
  }

  void Log(const std::string& line) { settings_.log(line); }
  // Publishes the size for Waiting, which other threads may call while pending_ belongs to this
  // one; call it after each change of pending_.
  void Count() { waiting_.store(pending_.size()); }

  void Connect() {
    // The retry timer's handler may already be queued when End cancels the timer.
    if (ended_) return;
    const std::uint64_t attempt = ++socketSerial_;
    if (Node().tls) {
      socket_.emplace(std::in_place_type<TlsSocket>, io_, tlsContext_);
    } else {
      socket_.emplace(std::in_place_type<PlainSocket>, io_);
    }
    resolver_.async_resolve(
        Node().host, Node().port,
        [this, attempt](beast::error_code error, tcp::resolver::results_type results) {
          if (attempt != socketSerial_) return;
          if (error) return Broken(attempt, "cannot resolve the host: " + error.message());
          std::visit([&](auto& ws) { TcpConnect(ws, attempt, results); }, *socket_);
        });
  }

  template <class Ws>
  void TcpConnect(Ws& ws, std::uint64_t attempt, const tcp::resolver::results_type& results) {
    // The deadline stays in force through the TLS handshake, until Upgrade lifts it.
    beast::get_lowest_layer(ws).expires_after(kConnectTimeout);
    beast::get_lowest_layer(ws).async_connect(
        results, [this, &ws, attempt](beast::error_code error, const tcp::endpoint&) {
          // ws refers into socket_, so it must not be touched before this check: the socket may be
          // gone or replaced by a newer attempt's.
          if (attempt != socketSerial_) return;
          if (error) return Broken(attempt, "cannot connect: " + error.message());
          // A move is one small frame: it goes out at once, not after the
          // server's delayed acknowledgement of the one before.
          beast::error_code unset;
          beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true), unset);
          if constexpr (std::is_same_v<Ws, TlsSocket>) {
            // Sends the host name in the handshake (SNI), which a server holding several
            // certificates needs to choose one.
            SSL_set_tlsext_host_name(ws.next_layer().native_handle(),
                                     Node().host.c_str());
            // verify_peer checks the certificate's chain; this also checks that it was issued for
            // the host.
            ws.next_layer().set_verify_callback(ssl::host_name_verification(Node().host));
            ws.next_layer().async_handshake(
                ssl::stream_base::client, [this, &ws, attempt](beast::error_code tlsError) {
                  if (attempt != socketSerial_) return;
                  if (tlsError) return Broken(attempt, "TLS handshake failed: " + tlsError.message());
                  Upgrade(ws, attempt);
                });
          } else {
            Upgrade(ws, attempt);
          }
        });
  }

  template <class Ws>
  void Upgrade(Ws& ws, std::uint64_t attempt) {
    // The WebSocket stream has its own timeouts, and the TCP stream's deadline would otherwise cut
    // an open connection.
    beast::get_lowest_layer(ws).expires_never();
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = kConnectTimeout;
    // Beast pings after half the idle timeout, so one heartbeat of silence brings a ping and two
    // end the connection: with 10 s, at 10 s and 20 s.
    timeout.idle_timeout = settings_.heartbeat * 2;
    timeout.keep_alive_pings = true;
    ws.set_option(timeout);
    ws.read_message_max(kMaxIncomingMessage);
    ws.text(true);
    ws.async_handshake(Node().host + ":" + Node().port,
                       Node().target, [this, &ws, attempt](beast::error_code error) {
                         if (attempt != socketSerial_) return;
                         if (error) return Broken(attempt, "WebSocket handshake failed: " + error.message());
                         Json hello{{"hello", "vesk"}, {"version", kProtocolVersion}};
                         outbox_.clear();
                         writing_ = false;
                         Send(WireText(hello));
                         Read(ws, attempt);
                       });
  }

  template <class Ws>
  void Read(Ws& ws, std::uint64_t attempt) {
    ws.async_read(readBuffer_, [this, &ws, attempt](beast::error_code error, std::size_t) {
      if (attempt != socketSerial_) return;
      if (error) {
        std::string why = error.message();
        if (error == websocket::error::closed) {
          const auto& reason = ws.reason();
          why = "closed by the server (" + std::to_string(reason.code) +
                (reason.reason.empty() ? std::string() : ", " + std::string(reason.reason.c_str())) +
                ")";
        }
        return Broken(attempt, why);
      }
      const std::string text = beast::buffers_to_string(readBuffer_.data());
      // Emptied before the next read, since async_read appends to what the buffer holds.
      readBuffer_.consume(readBuffer_.size());
      try {
        Received(text, attempt);
      } catch (const std::exception& error) {
        // A field of the wrong type in what the server sent: what it asked
        // for is not done, and the connection goes on.
        Log(std::string("a message from the server could not be used: ") + error.what());
      }
      // Received may have dropped or ended the connection, and then ws is not to be used.
      if (attempt == socketSerial_ && socket_) Read(ws, attempt);
    });
  }

  void Received(const std::string& text, std::uint64_t attempt) {
    Json message = Json::parse(text, nullptr, false);
    if (!message.is_object()) {
      Log("the server sent a message that is not a JSON object; reconnecting");
      return Drop(attempt, "bad message from the server");
    }
    if (!welcomed_) {
      if (message.contains("error")) {
        const std::string why = message["error"].is_string() ? message["error"].get<std::string>()
                                                             : "the server refused the hello";
        Log("the server refused the connection: " + why);
        // A refusal is final: End does not reconnect, unlike Drop.
        return End(why);
      }
      if (message.value("welcome", "") != "vesk") {
        return Drop(attempt, "the server did not answer the hello");
      }
      welcomed_ = true;
      everWelcomed_ = true;
      // The backoff starts again from its first value after the next break.
      failures_ = 0;
      if (reconnecting_) Log("connection to " + Node().Url() + " back");
      reconnecting_ = false;
      if (hook_) {
        // ready_ stays false until Ready is called, so just first requests go out meanwhile.
        hook_();
      } else {
        ready_ = true;
      }
      SendWaiting();
      return;
    }
    // A message with an unsigned id is an answer; the rest go to the push listeners.
    if (const auto id = message.find("id"); id != message.end() && id->is_number_unsigned()) {
      const auto found = pending_.find(id->get<std::uint64_t>());
      if (found == pending_.end()) return;  // answered already, before a break
      Answer answer = std::move(found->second.answer);
      pending_.erase(found);
      Count();
      try {
        answer(message);
      } catch (const std::exception&) {
        // An answer that throws on the message is called a second time, with a failure; if that
        // throws too, Read logs it.
        answer(Failed("The server's answer could not be read."));
      }
      return;
    }
    for (const auto& listener : pushListeners_) listener(message);
  }

  // Sends what may go now: first requests once welcomed, the others once
  // ready, each once per socket, in id order.
  void SendWaiting() {
    if (!socket_ || !welcomed_) return;
    for (auto& [id, pending] : pending_) {
      if (pending.sentOn == socketSerial_) continue;
      if (!pending.first && !ready_) continue;
      // When socket serial 1 breaks, Broken makes it 2 and Connect 3, so a request marked 1 is
      // sent again on 3. The server can therefore see one request twice, with the same id.
      pending.sentOn = socketSerial_;
      Send(pending.text);
    }
  }

  void Send(std::string text) {
    outbox_.push_back(std::move(text));
    // Beast allows one write at a time, so later texts wait in outbox_.
    if (!writing_) WriteNext();
  }

  void WriteNext() {
    if (outbox_.empty() || !socket_) {
      writing_ = false;
      return;
    }
    writing_ = true;
    const std::uint64_t attempt = socketSerial_;
    std::visit(
        [&](auto& ws) {
          // The buffer only points at the text, which therefore stays at the front until the
          // handler pops it.
          ws.async_write(asio::buffer(outbox_.front()),
                         [this, attempt](beast::error_code error, std::size_t) {
                           if (attempt != socketSerial_) return;
                           if (error) return Broken(attempt, "cannot send: " + error.message());
                           outbox_.pop_front();
                           WriteNext();
                         });
        },
        *socket_);
  }

  void Drop(std::uint64_t attempt, const std::string& why) {
    if (socket_) {
      std::visit([](auto& ws) { beast::get_lowest_layer(ws).socket().close(); }, *socket_);
    }
    Broken(attempt, why);
  }

  // The socket of attempt is gone: requests sent on it wait for the next,
  // first requests fail, and a new connection is tried after a backoff.
  void Broken(std::uint64_t attempt, const std::string& why) {
    // Read and write can both fail for one socket; the first to report wins.
    if (attempt != socketSerial_ || ended_) return;
    ++socketSerial_;  // every handler of the old socket now ignores itself
    socket_.reset();
    readBuffer_.consume(readBuffer_.size());
    outbox_.clear();
    writing_ = false;
    const bool wasOpen = welcomed_;
    welcomed_ = false;
    ready_ = false;
    // Done after the state is reset, because the answers run here at once.
    FailFirst("The connection broke.");
    if (wasOpen || !reconnecting_) {
      Log("connection to " + Node().Url() + " lost: " + why + "; reconnecting");
    }
    reconnecting_ = true;
    // A node that broke a connection it had welcomed is tried once more (its
    // video participant waits there for a while); one that cannot be reached
    // may be gone for good, and the others hold the same backend.
    if (nodes_.size() > 1 && !wasOpen) {
      node_ = (node_ + 1) % nodes_.size();
      Log("trying the node at " + Node().Url() + " next");
    }
    const auto cap = settings_.maxBackoff.count();
    long long wait = settings_.firstBackoff.count();
    // With a first backoff of 500, a cap of 10000 and 3 failures, wait doubles to 4000 and the
    // jitter picks 2000 to 4000 ms. Stopping at the cap keeps wait from overflowing in a long
    // outage.
    for (int i = 0; i < failures_ && wait < cap; ++i) wait *= 2;
    wait = std::min<long long>(wait, cap);
    ++failures_;
    std::uniform_int_distribution<long long> jitter(wait / 2, wait);
    retryTimer_.expires_after(std::chrono::milliseconds(jitter(random_)));
    retryTimer_.async_wait([this](beast::error_code error) {
      if (!error) Connect();
    });
    if (!everWelcomed_) FailUnwelcomed();
  }

  // Fails first requests, sent or not: they belong to the opening of one socket, while the others
  // wait for the next.
  void FailFirst(const std::string& why) {
    std::vector<Answer> failed;
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second.first) {
        failed.push_back(std::move(it->second.answer));
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    Count();
    for (auto& answer : failed) answer(Failed(why));
  }

  // Before the server has ever been reached, a request waits only so long.
  void FailUnwelcomed() {
    if (everWelcomed_) return;
    const auto now = std::chrono::steady_clock::now();
    std::vector<Answer> failed;
    for (auto it = pending_.begin(); it != pending_.end();) {
      // Each request gets the full timeout from when it was issued, so a later one can outlive an
      // older one.
      if (now - it->second.issued >= settings_.firstContactTimeout) {
        failed.push_back(std::move(it->second.answer));
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    Count();
    for (auto& answer : failed) {
      answer(Failed("The server at " + Node().Url() + " cannot be reached."));
    }
    if (!pending_.empty()) {
      // Looks again after a second while requests wait; setting the expiry cancels a wait already
      // running, whose handler then gets an error and does nothing.
      contactTimer_.expires_after(std::chrono::seconds(1));
      contactTimer_.async_wait([this](beast::error_code error) {
        if (!error) FailUnwelcomed();
      });
    }
  }

  void End(const std::string& why) {
    if (ended_) return;
    ended_ = true;
    endReason_ = why;
    // Makes the handlers still under way ignore themselves, so that none of them reconnects.
    ++socketSerial_;
    retryTimer_.cancel();
    contactTimer_.cancel();
    resolver_.cancel();
    std::map<std::uint64_t, Pending> pending;
    pending.swap(pending_);
    Count();
    for (auto& [id, request] : pending) request.answer(Failed(why));
    for (const auto& listener : endListeners_) listener(why);
    endListeners_.clear();
    if (socket_ && welcomed_) {
      // A normal close, given a moment; then the thread ends either way.
      auto closing = std::make_shared<asio::steady_timer>(io_, std::chrono::seconds(1));
      // Runs on expiry or on the cancel after a completed close, so either way the socket goes
      // and, without the work guard, io_.run can return.
      closing->async_wait([this, closing](beast::error_code) { socket_.reset(); work_.reset(); });
      std::visit(
          [this, closing](auto& ws) {
            ws.async_close(websocket::close_code::normal,
                           [closing](beast::error_code) { closing->cancel(); });
          },
          *socket_);
    } else {
      socket_.reset();
      work_.reset();
    }
    welcomed_ = false;
  }

  Settings settings_;
  // The address it was given, then the other nodes; node_ is the one tried.
  std::vector<ServerAddress> nodes_;
  std::size_t node_ = 0;
  // Declared before the resolver, timers and socket that use it, so it is destroyed after them.
  asio::io_context io_;
  ssl::context tlsContext_;
  tcp::resolver resolver_;
  asio::steady_timer retryTimer_;
  asio::steady_timer contactTimer_;
  // Keeps io_.run from returning while there is nothing to do; End releases it.
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::thread thread_;
  std::atomic<bool> stopped_{false};
  std::mt19937_64 random_;

  std::optional<std::variant<PlainSocket, TlsSocket>> socket_;
  // Rises with each attempt, break and end; a handler acts only if its attempt still equals it.
  std::uint64_t socketSerial_ = 0;
  beast::flat_buffer readBuffer_;
  std::deque<std::string> outbox_;
  bool writing_ = false;
  // welcomed_ and ready_ hold for the current socket, everWelcomed_ for the connection's whole
  // life.
  bool welcomed_ = false;
  bool everWelcomed_ = false;
  bool ready_ = false;
  bool reconnecting_ = false;
  bool ended_ = false;
  std::string endReason_;
  int failures_ = 0;

  std::uint64_t nextId_ = 1;
  // Ordered by id, which makes SendWaiting send in the order of the requests.
  std::map<std::uint64_t, Pending> pending_;
  std::atomic<std::size_t> waiting_{0};
  std::function<void()> hook_;
  std::vector<std::function<void(const Json&)>> pushListeners_;
  std::vector<std::function<void(const std::string&)>> endListeners_;
};

ServerConnection::ServerConnection(Settings settings)
    : impl_(std::make_unique<Impl>(std::move(settings))) {
  impl_->Start();
}

ServerConnection::~ServerConnection() {
  // Joins the thread before impl_ is destroyed, since handlers hold a pointer to it.
  impl_->Stop();
}

void ServerConnection::Request(Json request, Answer answer) {
  impl_->Request(std::move(request), std::move(answer), false);
}

void ServerConnection::RequestFirst(Json request, Answer answer) {
  // true lets the request go before Ready, at the price of failing when the socket breaks.
  impl_->Request(std::move(request), std::move(answer), true);
}

void ServerConnection::SetOpeningHook(std::function<void()> hook) {
  impl_->SetOpeningHook(std::move(hook));
}

void ServerConnection::Ready() {
  impl_->Ready();
}

void ServerConnection::AddPushListener(std::function<void(const Json&)> listener) {
  impl_->AddPushListener(std::move(listener));
}

void ServerConnection::AddEndListener(std::function<void(const std::string&)> listener) {
  impl_->AddEndListener(std::move(listener));
}

void ServerConnection::Close() {
  impl_->Stop();
}

void ServerConnection::Break() {
  impl_->Break();
}

const ServerAddress& ServerConnection::Address() const {
  return impl_->Address();
}

std::size_t ServerConnection::Waiting() const {
  return impl_->Waiting();
}

}  // namespace vesk::net
