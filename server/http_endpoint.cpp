// The listening socket and each connection's first HTTP request: the health
// and metrics routes, or the WebSocket upgrade.
#include <optional>

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "server/network.h"

namespace vesk::server::network {

namespace {

// How long a client may take to send its request (and its TLS handshake).
constexpr std::chrono::seconds kRequestTimeout{10};
// Applied to the header and to the body separately, so one request may hold up to 8192 bytes of
// each. Exceeding either fails the read, and the connection closes without an answer.
constexpr std::size_t kRequestBytes = 8 * 1024;
// After a failed accept (out of file descriptors, say), before the next.
constexpr std::chrono::milliseconds kAcceptPause{100};

// The method and the whole target must match exactly: HEAD /healthz or GET /healthz?x=1 gets the
// 404.
http::response<http::string_body> Route(const HttpRequest& request,
                                        const LinkEnvironment& environment) {
  http::response<http::string_body> response;
  response.version(request.version());
  response.keep_alive(false);
  response.set(http::field::server, "vesk-server");
  const bool get = request.method() == http::verb::get;
  if (get && request.target() == "/healthz") {
    response.result(http::status::ok);
    response.set(http::field::content_type, "text/plain");
    response.body() = "ok";
  } else if (get && request.target() == "/metrics") {
    response.result(http::status::ok);
    response.set(http::field::content_type, "text/plain; version=0.0.4");
    response.body() = environment.metricsText();
  } else {
    response.result(http::status::not_found);
    response.set(http::field::content_type, "text/plain");
    response.body() = "not found";
  }
  // Sets Content-Length from the body ("ok" gives 2), so it has to come after the body is filled
  // in.
  response.prepare_payload();
  return response;
}

// Carries one connection from the optional handshake through one request to an answer or a
// handover. Each pending operation holds a shared pointer to the exchange; once a handler returns
// without starting another, the exchange is destroyed and its socket closes. It must therefore be
// owned by a shared_ptr before Run is called.
template <class Stream>
class HttpExchange final : public std::enable_shared_from_this<HttpExchange<Stream>> {
 public:
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

  HttpExchange(Stream stream, std::string address, LinkEnvironment& environment)
      : stream_(std::move(stream)), address_(std::move(address)), environment_(environment) {}

  void Run() {
    // Set once and not renewed, so a single deadline covers the handshake, the read and the
    // answer: a handshake of 4 seconds leaves 6 for the rest.
    beast::get_lowest_layer(stream_).expires_after(kRequestTimeout);
    if constexpr (kTls) {
      stream_.async_handshake(asio::ssl::stream_base::server,
                              [self = this->shared_from_this()](beast::error_code error) {
                                if (!error) self->Read();
                              });
    } else {
      Read();
    }
  }

 private:
  void Read() {
    // A parser serves one message, and its limits must be set before the read starts.
    parser_.emplace();
    parser_->header_limit(kRequestBytes);
    parser_->body_limit(kRequestBytes);
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&HttpExchange::OnRead, this->shared_from_this()));
  }

  void OnRead(beast::error_code error, std::size_t) {
    if (error) return;  // a client that asked nothing: nothing to answer
    HttpRequest request = parser_->release();
    if (beast::websocket::is_upgrade(request)) {
      // The deadline belongs to the stream and would move along with it, cutting the WebSocket off
      // after ten seconds, so it is lifted before the handover. Afterwards stream_ and address_
      // are moved from and must not be used here.
      beast::get_lowest_layer(stream_).expires_never();
      StartWebSocketLink(std::move(stream_), std::move(request), std::move(address_), environment_);
      return;
    }
    // async_write only refers to the response, so the handler shares ownership of it to keep it
    // alive until the write ends.
    auto response =
        std::make_shared<http::response<http::string_body>>(Route(request, environment_));
    http::async_write(stream_, *response,
                      [self = this->shared_from_this(), response](beast::error_code, std::size_t) {
                        self->Shut();
                      });
  }

  void Shut() {
    if constexpr (kTls) {
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {});
    } else {
      // Only the sending side is closed, which tells the client that the answer is complete. The
      // socket itself closes when the exchange is destroyed.
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }
  }

  Stream stream_;
  std::string address_;
  LinkEnvironment& environment_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

// Keeps either one accept or one pause pending, and that operation's handler keeps the listener
// alive. Closing the acceptor ends the cycle.
class AcceptingListener final : public Listener,
                                public std::enable_shared_from_this<AcceptingListener> {
 public:
  AcceptingListener(tcp::acceptor acceptor, ContextForNext contextForNext, asio::ssl::context* tls,
                    LinkEnvironment& environment)
      : contextForNext_(std::move(contextForNext)),
        acceptor_(std::move(acceptor)),
        pause_(acceptor_.get_executor()),
        tls_(tls),
        environment_(environment) {}

  // The new socket is bound to the context chosen here, while OnAccept still runs on the
  // acceptor's own executor. A context is chosen for each attempt, so a failed accept uses up a
  // turn.
  void Accept() {
    acceptor_.async_accept(
        // One thread runs each context, so a connection needs no strand.
        contextForNext_(),
        beast::bind_front_handler(&AcceptingListener::OnAccept, shared_from_this()));
  }

  void Stop() override {
    // The acceptor and the timer are not thread-safe, so both are touched only on the acceptor's
    // executor. Closing ends a pending accept, and cancelling ends a pending pause.
    asio::post(acceptor_.get_executor(), [self = shared_from_this()] {
      beast::error_code ignored;
      self->acceptor_.close(ignored);
      self->pause_.cancel();
    });
  }

 private:
  void OnAccept(beast::error_code error, tcp::socket socket) {
    // Checked before error, so the accept that Stop aborts is neither logged nor retried. A socket
    // accepted just before the close is dropped here too.
    if (!acceptor_.is_open()) return;
    if (error) {
      environment_.log("cannot accept a connection: " + error.message());
      // A lasting error would fail again at once, and retrying without a pause would keep this
      // thread spinning and flood the log.
      pause_.expires_after(kAcceptPause);
      pause_.async_wait([self = shared_from_this()](beast::error_code waited) {
        if (!waited) self->Accept();
      });
      return;
    }
    beast::error_code unknown;
    // Small frames that follow one another (an answer right after a
    // notification) go out at once instead of waiting for the peer's
    // delayed acknowledgement.
    socket.set_option(tcp::no_delay(true), unknown);
    // This call overwrites unknown, so a failed set_option does not affect the address. It can
    // fail when the peer has already gone.
    const tcp::endpoint peer = socket.remote_endpoint(unknown);
    std::string address = unknown ? "an unknown address" : peer.address().to_string();
    // Begun on the connection's own thread, as all of its work is.
    const asio::any_io_executor executor = socket.get_executor();
    if (tls_) {
      // The executor was copied beforehand because this expression moves the socket away.
      asio::post(executor, [exchange = std::make_shared<HttpExchange<TlsStream>>(
                                TlsStream(std::move(socket), *tls_), std::move(address),
                                environment_)] { exchange->Run(); });
    } else {
      asio::post(executor, [exchange = std::make_shared<HttpExchange<PlainStream>>(
                                PlainStream(std::move(socket)), std::move(address), environment_)] {
        exchange->Run();
      });
    }
    Accept();
  }

  const ContextForNext contextForNext_;
  tcp::acceptor acceptor_;
  // Built from acceptor_'s executor, so it must stay declared after acceptor_.
  asio::steady_timer pause_;
  asio::ssl::context* tls_;
  LinkEnvironment& environment_;
};

}  // namespace

std::shared_ptr<Listener> StartListener(tcp::acceptor acceptor, ContextForNext contextForNext,
                                        asio::ssl::context* tls, LinkEnvironment& environment) {
  auto listener = std::make_shared<AcceptingListener>(std::move(acceptor),
                                                      std::move(contextForNext), tls, environment);
  // Not done in the constructor, because shared_from_this works only once a shared_ptr owns the
  // listener.
  listener->Accept();
  return listener;
}

}  // namespace vesk::server::network
